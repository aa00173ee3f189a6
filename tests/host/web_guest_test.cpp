#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "tests/support/host_process.h"
#include "tests/support/page.h"
#include "tests/support/web.h"
#include "tests/support/web_client.h"
#include "tvhost/web/own_names.h"

namespace {

using test::J;
using test::Web;
using test::WebClient;
using test::WebListener;
using test::WebReply;

constexpr char kVersionMessage[] = R"({"command":"GetVersion"})";
constexpr char kGuest[] = "http://localhost:5173";

TEST(CheckOrigin, SaysWhyABrowserWouldNotSendIt)
{
    for (const char* origin :
         {kGuest, "http://localhost", "https://tv.example", "http://127.0.0.1:3000", "http://[::1]:5173",
          "https://xn--bcher-kva.example:65535", "chrome-extension://abcdefgh", "http://my_host.local:1"})
        EXPECT_EQ(host::CheckOrigin(origin).value_or(""), "") << origin;
    for (const auto& [origin, why] : std::vector<std::pair<std::string, std::string>>{
             {"", "not an origin"},
             {"*", "every page"},
             {"null", "hide theirs"},
             {"localhost:5173", "not an origin"},
             {"localhost", "not an origin"},
             {"HTTP://localhost", "not an origin"},
             {"://localhost", "not an origin"},
             {"file://", "not a host"},
             {"http://localhost:5173/", "no path and no slash at its end; write http://localhost:5173"},
             {"http://localhost:5173/app", "write http://localhost:5173"},
             {"http://localhost?x", "write http://localhost"},
             {"http://Localhost:5173", "not a host"},
             {"http://*.example", "not a host"},
             {"http://me@localhost", "not a host"},
             {"http://me:you@localhost", "a number from 1 to 65535"},
             {"http://bücher.example", "not a host"},
             {"http://local host", "not a host"},
             {"http://localhost,http://other", "no path"},
             {"http://[::1", "not a host"},
             {"http://localhost:", "a number from 1 to 65535"},
             {"http://localhost:0", "a number from 1 to 65535"},
             {"http://localhost:05173", "a number from 1 to 65535"},
             {"http://localhost:65536", "a number from 1 to 65535"},
             {"http://localhost:80", "write http://localhost"},
             {"https://tv.example:443", "write https://tv.example"},
             {"http://" + std::string(100'000, 'x') + '!', "not a host"},
         }) {
        const std::string said = host::CheckOrigin(origin).value_or("taken");
        EXPECT_NE(said.find(why), std::string::npos) << origin.substr(0, 80) << ": " << said;
        EXPECT_LT(said.size(), 600U);
    }
}

host::ServeOptions Allowing(const std::vector<std::string>& origins)
{
    host::ServeOptions options;
    options.allow_origins = origins;
    return options;
}

TEST(WebGuests, PagesOfAllowedOriginsUseTheTvAndNoOthers)
{
    EXPECT_THROW(Web(Allowing({"*"})), host::ServerError);
    const Web web(Allowing({"https://other.example", kGuest}));
    const std::string page = web.OpenPage();
    WebClient client(web.port());
    const auto own = "http://127.0.0.1:" + std::to_string(web.port());
    struct Case {
        test::Headers headers;
        bool is_welcome;
        std::string origin;  // that is told to the browser
    };
    for (const Case& c : {
             Case{{}, true, ""},
             Case{{{"Origin", own}}, true, ""},
             Case{{{"Origin", kGuest}}, true, kGuest},
             Case{{{"Origin", kGuest}, {"Sec-Fetch-Site", "cross-site"}}, true, kGuest},
             Case{{{"Origin", "https://other.example"}}, true, "https://other.example"},
             Case{{{"Origin", "http://localhost:5174"}}, false, ""},
             Case{{{"Origin", "http://localhost:51730"}}, false, ""},
             Case{{{"Origin", "https://localhost:5173"}}, false, ""},
             Case{{{"Origin", "http://LOCALHOST:5173"}}, false, ""},
             Case{{{"Origin", "null"}}, false, ""},
             Case{{{"Origin", "http://localhost:5174"}, {"Referer", "http://localhost:5173/"}}, false, ""},
         }) {
        const std::string shown = c.headers.empty() ? "none" : c.headers[0].second;
        for (const auto& [method, path, body, status] :
             {std::tuple<const char*, std::string, std::string, int>{"GET", "/zelumo-embed.js", "", 200},
              std::tuple<const char*, std::string, std::string, int>{"POST", page + "await", kVersionMessage,
                                                                     200},
              std::tuple<const char*, std::string, std::string, int>{"POST", page + "await", "'", 400},
              std::tuple<const char*, std::string, std::string, int>{"GET", "/nothing", "", 404},
              std::tuple<const char*, std::string, std::string, int>{"POST", "/tv",
                                                                     std::string(2'000'000, ' '), 413}}) {
            const WebReply reply = client.Send(method, path, body, c.headers);
            EXPECT_EQ(reply.status, c.is_welcome ? status : 403) << shown << path << reply.body;
            EXPECT_EQ(reply.Header("access-control-allow-origin"), c.origin) << shown << path;
            EXPECT_EQ(reply.Header("vary"), "Origin") << shown << path;
        }
        for (const std::string& path : {std::string("/journal"), page + "messages"})
            EXPECT_EQ(WebListener(web.port(), path, c.headers).status(), c.is_welcome ? 101 : 403) << shown;
        const WebReply preflight = client.Send("OPTIONS", page + "await", "", c.headers);
        EXPECT_EQ(preflight.status, c.origin.empty() ? (c.is_welcome ? 405 : 403) : 204) << shown;
        EXPECT_EQ(preflight.Header("access-control-allow-methods"),
                  c.origin.empty() ? "" : "GET, HEAD, POST");
    }
    const WebReply preflight = client.Send("OPTIONS", "/tv", "",
                                           {{"Origin", kGuest},
                                            {"Access-Control-Request-Method", "POST"},
                                            {"Access-Control-Request-Private-Network", "true"}});
    EXPECT_EQ(preflight.Header("access-control-allow-headers"), "Content-Type");
    EXPECT_EQ(preflight.Header("access-control-allow-private-network"), "true");
    EXPECT_NE(preflight.Header("access-control-max-age"), "");

    const Web closed;
    const WebReply reply = WebClient(closed.port()).Get("/");
    EXPECT_EQ(reply.Header("vary") + reply.Header("access-control-allow-origin"), "");
}

TEST(WebGuests, WhatComesWithoutAnOriginIsJudgedByWhereItComesFrom)
{
    const Web web(Allowing({kGuest}));
    WebClient client(web.port());
    struct Case {
        const char* site;
        const char* mode;
        std::string referer;
        int status;
        const char* policy;
    };
    for (const Case& c : {
             Case{"cross-site", "no-cors", "http://localhost:5173/", 200, "cross-origin"},
             Case{"cross-site", "no-cors", "http://localhost:5173/app/?x=http://a/", 200, "cross-origin"},
             Case{"same-site", "no-cors", "http://localhost:5173/", 200, "cross-origin"},
             Case{"same-site", "no-cors", "http://localhost:5174/", 200, "same-origin"},
             Case{"cross-site", "no-cors", "http://localhost:5174/", 403, "same-origin"},
             Case{"cross-site", "no-cors", "http://localhost:5173.elsewhere.example/", 403, "same-origin"},
             Case{"cross-site", "no-cors", "http://elsewhere.example/http://localhost:5173/", 403,
                  "same-origin"},
             Case{"cross-site", "no-cors", "", 403, "same-origin"},
             Case{"cross-site", "websocket", "", 403, "same-origin"},
             Case{"cross-site", "navigate", "http://elsewhere.example/", 200, "same-origin"},
             Case{"same-origin", "no-cors", "http://localhost:5173/", 200, "same-origin"},
             Case{"none", "navigate", "", 200, "same-origin"},
         }) {
        const test::Headers headers{
            {"Sec-Fetch-Site", c.site}, {"Sec-Fetch-Mode", c.mode}, {"Referer", c.referer}};
        const std::string shown = std::string(c.site) + ' ' + c.mode + ' ' + c.referer;
        const WebReply reply = client.Send("GET", "/zelumo-embed.js", "", headers);
        EXPECT_EQ(reply.status, c.status) << shown;
        EXPECT_EQ(reply.Header("cross-origin-resource-policy"), c.policy) << shown;
        // Whoever acts says where it comes from.
        if (c.site == std::string("cross-site")) {
            EXPECT_EQ(client.Send("POST", "/page/open", "", headers).status, 403) << shown;
        }
    }
}

/// A folder with a page of one's own.
class WebApp : public testing::Test {
  protected:
    WebApp()
    {
        namespace fs = std::filesystem;
        for (const char* name : {"app/.git", "app/sub"})
            fs::create_directories(folder_ / name);
        folder_.Write("app/index.html", "own page");
        folder_.Write("app/digits.txt", "0123456789");
        folder_.Write("app/empty.txt", "");
        folder_.Write("app/.git/config", "secret");
        folder_.Write("app/.env", "secret");
        fs::create_symlink(".env", folder_ / "app/env.txt");
        fs::create_symlink("../.git/config", folder_ / "app/sub/config");
        fs::create_directory_symlink(".git", folder_ / "app/git");
        for (const char* name : {"app/digits.txt", "app/empty.txt"})
            fs::last_write_time(folder_ / name, fs::file_time_type::clock::now() - std::chrono::hours(1));
        host::ServeOptions options;
        options.app = folder_ / "app";
        web_.emplace(options);
        client_.emplace(web_->port());
    }
    const test::TemporaryFolder folder_;
    std::optional<Web> web_;
    std::optional<WebClient> client_;
};

TEST_F(WebApp, PartsOfAFileAreServed)
{
    struct Case {
        const char* range;
        int status;
        std::string body;
        std::string content_range;
    };
    for (const Case& c : {
             Case{"bytes=0-3", 206, "0123", "bytes 0-3/10"},
             Case{"bytes=4-4", 206, "4", "bytes 4-4/10"},
             Case{"bytes=7-", 206, "789", "bytes 7-9/10"},
             Case{"bytes=0-", 206, "0123456789", "bytes 0-9/10"},
             Case{"bytes=8-99999999999999999999999", 206, "89", "bytes 8-9/10"},
             Case{"bytes=-3", 206, "789", "bytes 7-9/10"},
             Case{"bytes=-99", 206, "0123456789", "bytes 0-9/10"},
             Case{"bytes=10-", 416, "", "bytes */10"},
             Case{"bytes=99999999999999999999999-", 416, "", "bytes */10"},
             Case{"bytes=-0", 416, "", "bytes */10"},
             Case{"bytes=0-1,4-5", 200, "0123456789", ""},
             Case{"bytes=5-4", 200, "0123456789", ""},
             Case{"bytes=-", 200, "0123456789", ""},
             Case{"bytes=a-b", 200, "0123456789", ""},
             Case{"bytes=--1", 200, "0123456789", ""},
             Case{"bytes 0-1", 200, "0123456789", ""},
             Case{"lines=0-1", 200, "0123456789", ""},
         }) {
        const WebReply reply = client_->Send("GET", "/digits.txt", "", {{"Range", c.range}});
        EXPECT_EQ(reply.status, c.status) << c.range;
        EXPECT_EQ(reply.Header("content-range"), c.content_range) << c.range;
        if (c.status != 416) {
            EXPECT_EQ(reply.body, c.body) << c.range;
            EXPECT_EQ(reply.Header("accept-ranges"), "bytes") << c.range;
        }
        EXPECT_TRUE(reply.keeps_alive);
        const WebReply head = client_->Send("HEAD", "/digits.txt", "", {{"Range", c.range}});
        EXPECT_EQ(head.Header("content-length"), "10") << c.range;
    }
    EXPECT_EQ(client_->Send("GET", "/empty.txt", "", {{"Range", "bytes=0-"}}).status, 416);
    EXPECT_EQ(client_->Send("GET", "/empty.txt", "", {{"Range", "bytes=-1"}}).status, 416);

    // A part of what the file no longer holds is no part of it.
    const auto part_if = [&](const std::string& tag) {
        return client_->Send("GET", "/digits.txt", "", {{"Range", "bytes=0-3"}, {"If-Range", tag}}).status;
    };
    const std::string tag = client_->Get("/digits.txt").Header("etag");
    EXPECT_EQ(part_if(tag), 206);
    EXPECT_EQ(part_if("\"another\""), 200);
    EXPECT_EQ(part_if("Wed, 21 Oct 2015 07:28:00 GMT"), 200);
    folder_.Write("app/digits.txt", "9876543210");
    EXPECT_EQ(part_if(tag), 200);
    // What has just been written may be written again within the same tick.
    EXPECT_EQ(client_->Get("/digits.txt").Header("etag"), "");
}

TEST_F(WebApp, APageThatRoutesByItselfIsFoundAnywhere)
{
    constexpr char kNavigation[] = "text/html,application/xhtml+xml,*/*;q=0.8";
    for (const auto& [path, accept, status] : std::vector<std::tuple<std::string, std::string, int>>{
             {"/channels/7", kNavigation, 200},
             {"/channels/7", "*/*", 404},
             {"/missing.js", "*/*", 404},
             {"/sub/", kNavigation, 200},
             {"/page/7", kNavigation, 404},
             {"/tv/x", kNavigation, 404},
             {"/journal/x", kNavigation, 404},
             {"/demo/x", kNavigation, 404},
             {"/env.txt", "*/*", 404},
             {"/sub/config", "*/*", 404},
             {"/git/config", "*/*", 404},
             {"/.env", kNavigation, 404},
             {"/%2e%2e/x", kNavigation, 404},
         }) {
        const WebReply reply = client_->Send("GET", path, "", {{"Accept", accept}});
        EXPECT_EQ(reply.status, status) << path << ' ' << accept << reply.body;
        EXPECT_FALSE(status == 200 && reply.body != "own page") << path << reply.body;
    }
    EXPECT_EQ(client_->Send("POST", "/channels/7", "", {{"Accept", kNavigation}}).status, 404);
    EXPECT_EQ(J(client_->Get("/" + std::string(5000, 'x')).body)["error"],
              "there is nothing at /" + std::string(199, 'x') + "…");

    EXPECT_EQ(client_->Get("/favicon.ico").Header("content-type"), "image/svg+xml");
    folder_.Write("app/favicon.ico", "own");
    EXPECT_EQ(client_->Get("/favicon.ico").body, "own");
    EXPECT_EQ(WebClient(Web().port()).Get("/favicon.ico").status, 200);
}

}  // namespace
