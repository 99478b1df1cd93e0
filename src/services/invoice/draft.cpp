/*
 * Turns drafts to and from JSON through the wire codec, and cleans the free texts on a copy,
 * leaving the caller's draft as it came.
 */
#include "services/invoice/draft.h"

#include "core/text.h"
#include "core/validate.h"
#include "services/phone.h"

namespace qalix::services::invoice {


std::string serialize_invoice_draft(const InvoiceDraft& draft) { return wire::to_json(draft).dump(); }

std::string serialize_draft_lines(const std::vector<DraftLine>& lines) { return wire::to_json(lines).dump(); }

Result<InvoiceDraft> deserialize_invoice_draft(const wire::json& in) {
  InvoiceDraft d;
  std::string err;
  if (!wire::decode(in, d, err)) return AppError::json(err);
  return d;
}

Result<InvoiceDraft> normalize_invoice_draft(const InvoiceDraft& draft, bool pk_shop) {
  InvoiceDraft out = draft;
  out.walkinName = QX_TRY(limit_text(draft.walkinName, 80));
  // The 40 limit applies to the phone as typed; only then is it brought to its display form.
  out.walkinPhone = services::phone::normalize_phone(QX_TRY(limit_text(draft.walkinPhone, 40)), pk_shop).phone;
  out.gstInvoiceNo = QX_TRY(limit_text(draft.gstInvoiceNo, 30));
  out.additionalText = QX_TRY(limit_text(draft.additionalText, 100));
  out.notes = QX_TRY(limit_text(draft.notes, 500));
  for (const auto& p : out.payments)
    if (text::has_refused_control(p.reference)) return AppError::validation("errors.tooLong");
  // Cleared after the reference check, so a refused control character still stops a bill paid in
  // full.
  if (out.payInFull) out.payments.clear();
  return out;
}

}  // namespace qalix::services::invoice
