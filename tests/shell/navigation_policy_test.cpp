#include "shell/gtk/navigation_policy.h"

#include <gtest/gtest.h>

namespace ardevo::gtk {
namespace {

TEST(NavigationPolicy, AppWebViewsStayOnAppPagesAndSendWebLinksToTheBrowser) {
  using V = NavigationVerdict;
  struct Case {
    const char* uri;
    bool gesture;
    V verdict;
  };
  // Hosts that only look like localhost are refused, including one hidden after an @ userinfo
  // part. File, data, javascript, about and ipc URIs are refused even with a gesture, and so is
  // the empty string.
  const Case cases[] = {
      {"app://localhost/index.html", false, V::stay},
      {"app://localhost/index.html#top", true, V::stay},
      {"app://localhost", false, V::stay},
      {"app://localhost?x=1", false, V::stay},
      {"blob:app://localhost/5d1c0b1e-7f1f-4c3c-9a55-3a0d3c9e9e10", false, V::stay},
      {"app://localhost.example/index.html", false, V::refuse},
      {"app://localhost@evil.example/", false, V::refuse},
      {"app://other/index.html", false, V::refuse},
      {"https://example.com/", false, V::refuse},
      {"https://example.com/", true, V::open_in_browser},
      {"http://127.0.0.1:40000/0123/%2Ftmp%2Fa.svg", false, V::refuse},
      {"http://example.com/", true, V::open_in_browser},
      {"blob:https://example.com/abc", false, V::refuse},
      {"file:///etc/passwd", true, V::refuse},
      {"data:text/html,<script>1</script>", true, V::refuse},
      {"javascript:alert(1)", true, V::refuse},
      {"about:blank", false, V::refuse},
      {"ipc://localhost/read_text_file", true, V::refuse},
      {"", false, V::refuse},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(judge_app_navigation(c.uri, c.gesture), c.verdict) << c.uri << " " << c.gesture;
  }
}

}  // namespace
}  // namespace ardevo::gtk
