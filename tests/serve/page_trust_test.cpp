// Who may drive the live panel, judged from a request's head alone: the
// Host it names, the page it comes from, the site that asks and the body it
// says it brings; beyond loopback, the token of the run, in the URL or in the
// page's cookie.
#include <gtest/gtest.h>

#include "serve/page_trust.h"

namespace kestrin::serve {
namespace {

// The cases spell this port out as text in their Host values, origins and cookie names, so a
// change here has to be made there too.
constexpr unsigned short kPort = 8018;
// Thirty-two lower-case hexadecimal digits, the shape new_token() gives; the case that cuts the
// token short counts on that length.
const std::string kToken = "0123456789abcdef0123456789abcdef";

// Builds a head that is taken as it stands for a loopback panel, so a case alters only the fields
// it is about and a refusal can be put down to them.
RequestHead head(std::string method, std::string target = "/api/state") {
  RequestHead h;
  h.method = std::move(method);
  h.target = std::move(target);
  h.has_host = true;
  h.host = "127.0.0.1:8018";
  h.local_address = "127.0.0.1";
  // Only a POST is given an Origin and a content type. The GET cases go without both, and the
  // OPTIONS case sets its own Origin.
  if (h.method == "POST") {
    h.has_origin = true;
    h.origin = "http://127.0.0.1:8018";
    h.content_type = "application/json";
  }
  return h;
}

TEST(PageTrust, OnlyTheServedAddressAndThePagesOwnOriginAreTaken) {
  struct Case {
    const char* what;
    RequestHead head;
    bool taken;
  };
  // The head comes in by value, so the change is made to the case's own copy; the generic
  // parameter lets each case pass a lambda of its own.
  auto with = [](RequestHead h, auto change) {
    change(h);
    return h;
  };
  // A loopback address goes with an empty token: none of the heads below carries one, and the
  // first group must still be taken.
  const PageTrust trust = page_trust("127.0.0.1", kPort, "");
  const Case cases[] = {
      {"the page's GET", head("GET"), true},
      {"the page's change", head("POST", "/api/step"), true},
      {"localhost, from its own origin",
       with(head("POST"), [](RequestHead& h) { h.host = "LocalHost:8018", h.origin = "http://localhost:8018"; }), true},
      {"[::1]", with(head("GET"), [](RequestHead& h) { h.host = "[::1]:8018"; }), true},
      {"a script's change, without an Origin",
       with(head("POST"), [](RequestHead& h) { h.has_origin = false, h.origin = ""; }), true},
      {"JSON with its charset",
       with(head("POST"), [](RequestHead& h) { h.content_type = "Application/JSON; charset=utf-8"; }), true},
      {"a link from another site opening the page",
       with(head("GET", "/"),
            [](RequestHead& h) { h.fetch_site = "cross-site", h.fetch_mode = "navigate", h.fetch_dest = "document"; }),
       true},
      {"the page's own fetch",
       with(head("GET"), [](RequestHead& h) { h.fetch_site = "same-origin", h.fetch_mode = "cors"; }), true},
      {"a foreign name", with(head("GET"), [](RequestHead& h) { h.host = "evil.example:8018"; }), false},
      {"a foreign name ending like ours", with(head("GET"), [](RequestHead& h) { h.host = "evil127.0.0.1:8018"; }), false},
      {"our name without the port", with(head("GET"), [](RequestHead& h) { h.host = "127.0.0.1"; }), false},
      {"our name on another port", with(head("GET"), [](RequestHead& h) { h.host = "127.0.0.1:80"; }), false},
      {"no Host", with(head("GET"), [](RequestHead& h) { h.has_host = false, h.host = ""; }), false},
      {"another origin", with(head("POST"), [](RequestHead& h) { h.origin = "http://evil.example"; }), false},
      {"another port's page", with(head("POST"), [](RequestHead& h) { h.origin = "http://127.0.0.1:3000"; }), false},
      {"the page over another scheme", with(head("POST"), [](RequestHead& h) { h.origin = "https://127.0.0.1:8018"; }),
       false},
      {"Origin: null", with(head("POST"), [](RequestHead& h) { h.origin = "null"; }), false},
      {"another name of ours as the origin", with(head("POST"), [](RequestHead& h) { h.origin = "http://localhost:8018"; }),
       false},
      {"a form", with(head("POST"), [](RequestHead& h) { h.content_type = "application/x-www-form-urlencoded"; }), false},
      {"plain text", with(head("POST"), [](RequestHead& h) { h.content_type = "text/plain"; }), false},
      {"JSON by another name", with(head("POST"), [](RequestHead& h) { h.content_type = "application/jsonp"; }), false},
      {"no content type", with(head("POST"), [](RequestHead& h) { h.content_type = ""; }), false},
      {"a preflight from another origin",
       with(head("OPTIONS"), [](RequestHead& h) { h.has_origin = true, h.origin = "http://evil.example"; }), false},
      {"another site's image",
       with(head("GET", "/panel.png"),
            [](RequestHead& h) { h.fetch_site = "cross-site", h.fetch_mode = "no-cors", h.fetch_dest = "image"; }),
       false},
      {"another local page's fetch",
       with(head("GET"), [](RequestHead& h) { h.fetch_site = "same-site", h.fetch_mode = "cors"; }), false},
      {"another site's frame",
       with(head("GET", "/"),
            [](RequestHead& h) { h.fetch_site = "cross-site", h.fetch_mode = "navigate", h.fetch_dest = "iframe"; }),
       false},
  };
  for (const Case& c : cases) {
    const TrustVerdict v = check_trust(c.head, trust);
    // An absent refusal means the request was taken; when there is one, its text goes into the
    // failure message.
    EXPECT_EQ(!v.refusal, c.taken) << c.what << ": " << v.refusal.value_or("taken");
  }
}

TEST(PageTrust, BeyondLoopbackTheRunsTokenIsAskedInTheUrlOrTheCookie) {
  // The panel listens on the wildcard address here, which is not the name a client uses, so the
  // heads below name the address their connection arrived at.
  const PageTrust trust = page_trust("0.0.0.0", kPort, kToken);
  // A client on the network reaches the machine by its own address.
  auto from_network = [](std::string target, std::string cookie = "") {
    // Host and local address leave loopback together and still agree, so the token alone decides
    // each case.
    RequestHead h = head("GET", std::move(target));
    h.host = "192.0.2.7:8018";
    h.local_address = "192.0.2.7";
    h.cookie = std::move(cookie);
    return h;
  };
  struct Case {
    const char* what;
    RequestHead head;
    bool taken, from_url;
  };
  // Differs from kToken in its first digit only and has the same length, so a check of length or
  // of the ending would not notice it.
  const std::string wrong = "1123456789abcdef0123456789abcdef";
  // The token has to match whole: 31 of its digits fail, and so do all 32 with one more. The good
  // cookie stands behind another one, so the search must get past the first pair. The right token
  // under the name for port 8019 is refused, which keeps panels on different ports apart.
  const Case cases[] = {
      {"the printed address", from_network("/?token=" + kToken), true, true},
      {"the page's cookie", from_network("/api/state", "other=1; kestrin_token_8018=" + kToken), true, false},
      {"no token", from_network("/"), false, false},
      {"a wrong token", from_network("/?token=" + wrong), false, false},
      {"the token cut short", from_network("/?token=" + kToken.substr(0, 31)), false, false},
      {"the token and more", from_network("/?token=" + kToken + "0"), false, false},
      {"another port's cookie", from_network("/", "kestrin_token_8019=" + kToken), false, false},
      {"a wrong cookie", from_network("/", "kestrin_token_8018=" + wrong), false, false},
  };
  for (const Case& c : cases) {
    const TrustVerdict v = check_trust(c.head, trust);
    EXPECT_EQ(!v.refusal, c.taken) << c.what << ": " << v.refusal.value_or("taken");
    // Tells a token given in the URL from one in the cookie; it must be false for refused requests
    // as well.
    EXPECT_EQ(v.token_from_url, c.from_url) << c.what;
    // A refusal must not repeat the token. The case with one digit too many carries the whole
    // token in its target, so a message quoting the target would fail here.
    EXPECT_EQ(v.refusal.value_or("").find(kToken), std::string::npos) << c.what;
  }
  const std::string cookie = token_cookie(trust);
  // Searching backwards from position 0 can match only at the start, so this checks that name and
  // value come first and the attributes follow.
  EXPECT_EQ(cookie.rfind("kestrin_token_8018=" + kToken + ";", 0), 0u) << cookie;
  EXPECT_NE(cookie.find("SameSite=Strict"), std::string::npos);
  EXPECT_NE(cookie.find("HttpOnly"), std::string::npos);
}

TEST(PageTrust, TokensAreRandomAndComparedWhole) {
  const std::string a = new_token(), b = new_token();
  EXPECT_EQ(a.size(), 32u);
  // Finding no character outside the set means lower-case hexadecimal throughout, which needs no
  // escaping in a URL or a cookie.
  EXPECT_EQ(a.find_first_not_of("0123456789abcdef"), std::string::npos) << a;
  EXPECT_NE(a, b);
  EXPECT_TRUE(same_token(a, a));
  EXPECT_FALSE(same_token(a, b));
  EXPECT_FALSE(same_token("", a));
  EXPECT_FALSE(same_token(a + "x", a));
  // Swaps the last digit for one that surely differs, '0' for '1' and anything else for '0', so a
  // comparison that stops early is caught.
  EXPECT_FALSE(same_token(std::string(a).replace(31, 1, a[31] == '0' ? "1" : "0"), a));
}

} // namespace
} // namespace kestrin::serve
