// The redirect rule that both back ends read: which scheme a redirect may
// lead to from which, however the URLs spell their schemes.
#include <gtest/gtest.h>

#include "platform/fetch_rules.h"

namespace quorven {
namespace {

TEST(FetchRules, RedirectsNeverLeaveHttps) {
  const struct {
    const char* from;
    const char* to;
    DownloadFailure expected;
  } cases[] = {
      {"http://a/list", "http://b/list", DownloadFailure::None},
      {"http://a/list", "https://b/list", DownloadFailure::None},
      {"https://a/list", "https://b/list", DownloadFailure::None},
      {"https://a/list", "http://b/list", DownloadFailure::Downgrade},
      // Schemes in any case, as URLs may write them.
      {"HTTPS://a/list", "Http://b/list", DownloadFailure::Downgrade},
      {"hTtPs://a/list", "HTTPS://b/list", DownloadFailure::None},
      // Nothing but http and https is followed, from either.
      {"http://a/list", "ftp://b/list", DownloadFailure::BadRedirect},
      {"https://a/list", "file:///c:/list", DownloadFailure::BadRedirect},
      {"http://a/list", "httpx://b/list", DownloadFailure::BadRedirect},
      {"https://a/list", "https", DownloadFailure::BadRedirect},
      {"https://a/list", "http", DownloadFailure::BadRedirect},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.from) + " -> " + c.to);
    EXPECT_EQ(redirectFailure(urlScheme(c.from), urlScheme(c.to)),
              c.expected);
  }
}

}  // namespace
}  // namespace quorven
