#include "shell/assets.h"

#include "core/web_assets.h"

namespace qalix::shell {

std::optional<Asset> load_asset(std::string_view path) {
  auto served = web_assets::serve(frontend_files::files(), path);
  if (!served) return std::nullopt;
  return Asset{std::move(served->body), std::move(served->content_type), served->is_page};
}

// The window layer adds no inline script to the page, so no script hash
// joins the policy.
std::string content_security_policy() { return web_assets::page_policy(); }

}  // namespace qalix::shell
