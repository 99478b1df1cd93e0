// Where a sold unit is, as the one SQL condition every reader of it shares.
// A unit sold by serial is with the bill line its serial names
// (`serials.invoice_item_id`, status "sold"). A sold lot of that line
// (`invoice_item_lots`) whose unit a door took into stock since the sale
// (bought back, booked in again) no longer holds it, though the lot is not
// returned: the bill can no longer give it back, and its warranty is over.
#pragma once

// Over a sold lot aliased `l` and its serial aliased `s`: the lot's line
// still holds the unit.
#define QX_LOT_HOLDS_ITS_UNIT "(s.status = 'sold' AND s.invoice_item_id IS l.invoice_item_id)"
