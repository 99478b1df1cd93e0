#include "db/repo/labels.h"

namespace qalix::db::labels {

Result<LabelSource> read_label_source(Connection& conn, std::int64_t variant_id) {
  // One cached statement serves every id of a call; labels are printed for
  // retired items too, so neither deleted_at nor is_active is looked at.
  auto st = QX_TRY(conn.prepare(
      "SELECT p.name, p.name_2, p.code, v.barcode, v.retail_price_paisa, v.discounted_price_paisa, p.rack_location\n"
      "FROM product_variants v JOIN products p ON p.id = v.product_id WHERE v.id = ?1"));
  st.bind(1, variant_id);
  if (!QX_TRY(st.step())) return AppError::database("Query returned no rows");
  LabelSource s;
  s.name = st.get_text(0);
  s.name2 = st.get_text(1);
  s.code = st.get_text(2);
  s.barcode = st.get_text(3);
  s.retail_price_paisa = st.get_int(4);
  s.discounted_price_paisa = st.get_opt_int(5);
  s.rack_location = st.get_text(6);
  return s;
}

}  // namespace qalix::db::labels
