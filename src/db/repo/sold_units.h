// Where a sold unit is, and which movements of it still stand, as the SQL
// conditions every reader of them shares.
// A unit sold by serial is with the bill line its serial names
// (`serials.invoice_item_id`, status "sold"). A sold lot of that line
// (`invoice_item_lots`) whose unit a door took into stock since the sale
// (bought back, booked in again) no longer holds it, though the lot is not
// returned: the bill can no longer give it back, and its warranty is over.
#pragma once

// Over a sold lot aliased `l` and its serial aliased `s`: the lot's line
// still holds the unit.
#define QX_LOT_HOLDS_ITS_UNIT "(s.status = 'sold' AND s.invoice_item_id IS l.invoice_item_id)"

// Over a movement of a unit aliased `g` (inventory_log): the record that made
// it still stands in the unit's life, its movements of the unit not
// cancelling out (an undone bill's do; a move between two of the shop's
// warehouses does). A record is a source type and id; a movement without a
// source id (an adjustment's) is a record of its own, so a removal and a
// later addition of one unit are two records, not one that cancels out.
#define QX_MOVE_STANDS                                                                                           \
  "(g.source_id IS NULL OR (SELECT SUM(h.qty_milli) FROM inventory_log h WHERE h.variant_id = g.variant_id AND " \
  "h.serial_id = g.serial_id AND h.source_type = g.source_type AND h.source_id = g.source_id) <> 0)"
