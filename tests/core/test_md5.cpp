// MD5 against the test suite of RFC 1321 (appendix A.5).
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/md5.h"

namespace {

std::string hex(const uint8_t *p_digest) {
	static const char digits[] = "0123456789abcdef";
	std::string out;
	for (int i = 0; i < 16; i++) {
		out += digits[p_digest[i] >> 4];
		out += digits[p_digest[i] & 0xF];
	}
	return out;
}

std::string md5_in_pieces(const std::string &p_message, size_t p_piece) {
	MD5_CTX ctx;
	MD5Init(&ctx);
	for (size_t at = 0; at < p_message.size(); at += p_piece) {
		size_t n = std::min(p_piece, p_message.size() - at);
		MD5Update(&ctx, (const uint8_t *)p_message.data() + at, (uint32_t)n);
	}
	MD5Final(&ctx);
	return hex(ctx.digest);
}

TEST(Md5, Rfc1321TestSuite) {
	struct Case {
		const char *message;
		const char *digest;
	} cases[] = {
		{ "", "d41d8cd98f00b204e9800998ecf8427e" },
		{ "a", "0cc175b9c0f1b6a831c399e269772661" },
		{ "abc", "900150983cd24fb0d6963f7d28e17f72" },
		{ "message digest", "f96b697d7cb7938d525a2f31aaf161d0" },
		{ "abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b" },
		{ "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f" },
		{ "12345678901234567890123456789012345678901234567890123456789012345678901234567890", "57edf4a22be3c955ac49da2e2107b67a" },
	};
	for (const Case &c : cases) {
		std::string m = c.message;
		// One piece, and pieces that cut across the 64-byte blocks.
		for (size_t piece : { m.size() + 1, (size_t)1, (size_t)7, (size_t)63, (size_t)64 }) {
			EXPECT_EQ(md5_in_pieces(m, piece), c.digest) << '"' << m << "\" in pieces of " << piece;
		}
	}
}

TEST(Md5, PaddingBoundaries) {
	// Lengths around 56 bytes modulo 64 need one or two padding blocks; the
	// digest must not depend on how the message is cut.
	for (size_t len : { 55, 56, 57, 63, 64, 65, 119, 120, 121 }) {
		std::string m(len, 'x');
		EXPECT_EQ(md5_in_pieces(m, 5), md5_in_pieces(m, len + 1)) << len;
	}
	EXPECT_EQ(md5_in_pieces(std::string(1000000, 'a'), 4096), "7707d6ae4e027c70eea2a935c2296f21");
}

} // namespace
