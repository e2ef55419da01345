/*
 * Checks how request paths resolve to embedded assets and how the response around them is made.
 * The fixture compresses a few small bodies with Brotli into parallel vectors, and table() then
 * builds the sorted asset list that resolveAssetKey and serveAsset look up. Changes to the vectors
 * therefore have to come before table(), as in the test that removes the entry document. The last
 * test needs no table and compares the policy text directly.
 */
#include <gtest/gtest.h>

#include <brotli/encode.h>

#include <string>
#include <vector>

#include "assets/content_security_policy.hpp"
#include "assets/serve_asset.hpp"

namespace tvr {
namespace {

// A small table built the way the embedder builds the real one.
class AssetFixture : public ::testing::Test {
protected:
    // Index i in keys_, storage_ and originals_ describes one asset, so the three grow together
    // and only after compression succeeded. A failed ASSERT_TRUE leaves this function with none of
    // them changed.
    void add(std::string key, const std::string& body) {
        std::vector<unsigned char> packed(BrotliEncoderMaxCompressedSize(body.size()) + 16);
        // Goes in as the buffer's capacity and comes back as the compressed length, which the
        // resize below cuts the buffer to.
        std::size_t size = packed.size();
        ASSERT_TRUE(BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC,
                                          body.size(), reinterpret_cast<const uint8_t*>(body.data()), &size,
                                          packed.data()));
        packed.resize(size);
        storage_.push_back(std::move(packed));
        keys_.push_back(std::move(key));
        originals_.push_back(body.size());
    }
    AssetTable table() {
        // Clearing first lets a repeated call rebuild the list instead of doubling it.
        assets_.clear();
        for (std::size_t i = 0; i < keys_.size(); ++i)
            assets_.push_back({keys_[i], storage_[i].data(), storage_[i].size(), originals_[i]});
        // Byte order, whatever the order of the add() calls: "/about.html" is added fifth and ends
        // up first.
        std::sort(assets_.begin(), assets_.end(), [](auto& a, auto& b) { return a.key < b.key; });
        return AssetTable{assets_, hashes_, {}, {}};
    }
    void SetUp() override {
        keys_.reserve(16);
        // Must stay first: NotFoundOnlyWithoutEntryDocument removes the entry document by
        // position.
        add("/index.html", "<!doctype html><div id=root></div>");
        add("/assets/index-Ab12.js", "console.log(1)");
        add("/assets/index-Cd34.css", "body{}");
        add("/docs/index.html", "<p>docs</p>");
        add("/about.html", "<p>about</p>");
        add("/caf\xC3\xA9.js", "cafe");
    }
    std::vector<std::string> keys_;
    std::vector<std::vector<unsigned char>> storage_;
    std::vector<std::size_t> originals_;
    std::vector<EmbeddedAsset> assets_;
    std::vector<std::string_view> hashes_{"'sha256-AAAA'"};
};

TEST_F(AssetFixture, ResolvesRequestPaths) {
    auto t = table();
    struct Case { const char* path; const char* key; };
    // Decoding turns %61 into 'a', so "/%61bout" ends at the same key as "/about". %E9 opens a
    // three-byte sequence that '.' cannot continue.
    const Case cases[] = {
        {"/", "/index.html"},
        {"", "/index.html"},
        {"/index.html", "/index.html"},
        {"/courses/abc/live", "/index.html"},       // client route → entry document
        {"/assets/index-Cd34.css/", "/assets/index-Cd34.css"},  // one trailing slash removed
        {"/assets/index-Cd34.css//", "/index.html"},            // only one
        {"/about", "/about.html"},
        {"/docs", "/docs/index.html"},
        {"/docs/", "/docs/index.html"},
        {"/caf%C3%A9.js", "/caf\xC3\xA9.js"},        // percent-decoded
        {"/caf%c3%a9.js", "/caf\xC3\xA9.js"},        // lower-case hex
        {"/%61bout", "/about.html"},
        {"/assets/missing.js", "/index.html"},       // missing script → entry document
        {"/caf%E9.js", "/index.html"},               // invalid UTF-8 → U+FFFD, not found
    };
    for (const auto& c : cases) {
        auto key = resolveAssetKey(t, c.path);
        // The entry document is in the table, so even an unknown path must give a key; the check
        // also guards the dereference after it.
        ASSERT_TRUE(key) << c.path;
        EXPECT_EQ(*key, c.key) << c.path;
    }
}

TEST_F(AssetFixture, ServesBytesContentTypeAndPolicyOnlyForHtml) {
    auto t = table();
    auto root = serveAsset(t, "/");
    auto index = serveAsset(t, "/index.html");
    ASSERT_TRUE(root && index);
    // The stored bytes are Brotli data, so a match shows that the body comes back unpacked.
    EXPECT_EQ(root->body, "<!doctype html><div id=root></div>");
    EXPECT_EQ(root->body, index->body);
    EXPECT_EQ(root->contentType, "text/html");
    ASSERT_TRUE(root->contentSecurityPolicy);
    EXPECT_NE(root->contentSecurityPolicy->find("'sha256-AAAA'"), std::string::npos);

    auto route = serveAsset(t, "/courses/abc/live");
    ASSERT_TRUE(route);
    EXPECT_EQ(route->contentType, "text/html");

    auto css = serveAsset(t, "/assets/index-Cd34.css/");
    ASSERT_TRUE(css);
    EXPECT_EQ(css->body, "body{}");
    EXPECT_EQ(css->contentType, "text/css");
    EXPECT_FALSE(css->contentSecurityPolicy);

    auto js = serveAsset(t, "/assets/index-Ab12.js");
    ASSERT_TRUE(js);
    EXPECT_EQ(js->contentType, "text/javascript");
}

TEST_F(AssetFixture, NotFoundOnlyWithoutEntryDocument) {
    // Entry 0 is "/index.html"; it leaves the three vectors together, or the remaining keys would
    // be paired with other bodies.
    keys_.erase(keys_.begin());
    storage_.erase(storage_.begin());
    originals_.erase(originals_.begin());
    auto t = table();
    EXPECT_FALSE(serveAsset(t, "/courses/abc/live"));
    EXPECT_FALSE(serveAsset(t, "/"));
    EXPECT_TRUE(serveAsset(t, "/about"));
}

TEST(ContentSecurityPolicy, ExactTextWithHashesAndLocalOrigin) {
    std::vector<std::string_view> hashes{"'sha256-one'", "'sha256-two'"};
    EXPECT_EQ(contentSecurityPolicy(hashes, {}),
              "default-src 'self'; frame-src https://www.youtube.com; "
              "script-src 'self' 'unsafe-inline' https://www.youtube.com https://s.ytimg.com "
              "https://*.firebaseio.com 'sha256-one' 'sha256-two'; "
              "connect-src 'self' https: wss:; font-src https://fonts.gstatic.com; "
              "style-src 'self' 'unsafe-inline' https://fonts.googleapis.com; img-src 'self' data: https: blob:; "
              "media-src blob: 'self' https://*.googlevideo.com https://*.youtube.com; form-action 'none'");
    std::vector<std::string_view> local{"http://127.0.0.1:9500", "ws://127.0.0.1:9500"};
    std::vector<std::string_view> standIn{"http://127.0.0.1:9500"};
    // The second list goes into connect-src, the third into frame-src and media-src. The "; " that
    // ends the searched texts pins the added origins to the end of their directive.
    const auto policy = contentSecurityPolicy({}, local, standIn);
    EXPECT_NE(policy.find("connect-src 'self' https: wss: http://127.0.0.1:9500 ws://127.0.0.1:9500; "), std::string::npos);
    EXPECT_NE(policy.find("frame-src https://www.youtube.com http://127.0.0.1:9500; "), std::string::npos);
    EXPECT_TRUE(policy.ends_with("media-src blob: 'self' https://*.googlevideo.com https://*.youtube.com http://127.0.0.1:9500; "
                                 "form-action 'none'"));
}

}  // namespace
}  // namespace tvr
