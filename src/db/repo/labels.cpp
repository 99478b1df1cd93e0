#include "db/repo/labels.h"

namespace qalix::db::labels {

Result<LabelSource> read_label_source(Connection& conn, std::int64_t variant_id) {
  // One cached statement serves every id of a call; labels are printed for
  // retired items too, so neither deleted_at nor is_active is looked at.
  auto st = QX_TRY(conn.prepare(
      "SELECT p.name, p.name_2, p.code, v.barcode, v.retail_price_paisa, v.discounted_price_paisa, p.rack_location\n"
      "FROM product_variants v JOIN products p ON p.id = v.product_id WHERE v.id = ?1"));
  st.bind(1, variant_id);
  if (!QX_TRY(st.step())) return AppError(ErrorKind::NotFound);
  LabelSource s;
  s.name = QX_TRY(st.text_at(0));
  s.name2 = QX_TRY(st.text_at(1));
  s.code = QX_TRY(st.text_at(2));
  s.barcode = QX_TRY(st.text_at(3));
  s.retail_price_paisa = QX_TRY(st.int_at(4));
  s.discounted_price_paisa = QX_TRY(st.opt_int_at(5));
  s.rack_location = QX_TRY(st.text_at(6));
  return s;
}

}  // namespace qalix::db::labels
