// Encrypted files, checked against the openssl tool in both directions.

#include "core/io/file_access_encrypted.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include <sys/resource.h>

#include "tests/support/core_test_support.h"
#include "tests/support/temp_dir.h"

namespace {

typedef std::vector<uint8_t> Bytes;

// The same bytes as test_key() with its default argument, in the hex form that openssl's -K takes.
// The two must change together.
const char *KEY_HEX = "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f";

// p_first replaces byte 0 alone, which gives the tests a key that is wrong in a single byte.
Vector<uint8_t> test_key(uint8_t p_first = 0) {
	Vector<uint8_t> k;
	k.resize(32);
	for (int i = 0; i < 32; i++) {
		k.ptr()[i] = (uint8_t)i;
	}
	k.ptr()[0] = p_first;
	return k;
}

// Starts at 7 and steps by 31 modulo 256, so byte 8 is 255 and byte 9 is 30. As 31 is odd, no
// value repeats within 256 bytes.
Bytes content(size_t p_size) {
	Bytes b(p_size);
	for (size_t i = 0; i < p_size; i++) {
		b[i] = (uint8_t)(i * 31 + 7);
	}
	return b;
}

// Reads to the end before pclose, so the command can finish its output, and appends by count
// because that output may hold zero bytes. A failed popen or a non-zero exit status fails the
// test, but what was read is still returned.
std::string run(const std::string &p_cmd) {
	std::string out;
	FILE *p = popen(p_cmd.c_str(), "r");
	char buf[4096];
	size_t n;
	while (p && (n = fread(buf, 1, sizeof(buf), p)) > 0) {
		out.append(buf, n);
	}
	EXPECT_EQ(p ? pclose(p) : -1, 0) << p_cmd;
	return out;
}

Error write_encrypted(const String &p_path, const Bytes &p_plain, const Vector<uint8_t> &p_key) {
	FileAccess *base = FileAccess::open(p_path, FileAccess::WRITE);
	if (!base) {
		return ERR_CANT_CREATE;
	}
	FileAccessEncrypted fe;
	Error err = fe.open_and_parse(base, p_key, FileAccessEncrypted::MODE_ENCRYPT_AES256);
	if (err != OK) {
		// After a failed open the base still belongs to the caller; after a successful one fe
		// holds it and it must not be deleted here.
		memdelete(base);
		return err;
	}
	fe.store_buffer(p_plain.data(), (int)p_plain.size());
	fe.close();
	return fe.get_error();
}

// Opens for reading; on success r_plain holds the content.
Error read_encrypted(const String &p_path, const Vector<uint8_t> &p_key, Bytes *r_plain) {
	FileAccess *base = FileAccess::open(p_path, FileAccess::READ);
	if (!base) {
		return ERR_CANT_OPEN;
	}
	FileAccessEncrypted fe;
	Error err = fe.open_and_parse(base, p_key, FileAccessEncrypted::MODE_DECRYPT);
	// A wrong key or a changed body byte already fails here, and r_plain is then left as it was.
	if (err != OK) {
		memdelete(base);
		return err;
	}
	r_plain->resize(fe.get_len());
	fe.get_buffer(r_plain->data(), (int)r_plain->size());
	return OK;
}

class EncryptedTest : public ::testing::Test {
protected:
	TempDir tmp{ "orvane_encrypted" };
};

TEST_F(EncryptedTest, BodiesAreAes256EcbOfTheZeroFilledContent) {
	for (size_t size : { 0, 1, 16, 17, 1000 }) {
		SCOPED_TRACE(size);
		Bytes plain = content(size);
		ASSERT_EQ(write_encrypted(tmp.spath("f"), plain, test_key()), OK);

		Bytes file = TempDir::read(tmp.path("f"));
		// Rounds up to whole 16-byte blocks: 0 stays 0, 1 and 16 give 16, 17 gives 32. An exact
		// multiple gets no extra block.
		size_t padded = (size + 15) / 16 * 16;
		// The 32 bytes are 4 of magic, 4 of mode, 16 of MD5 and 8 of length.
		ASSERT_EQ(file.size(), 32 + padded);
		EXPECT_EQ(std::string(file.begin(), file.begin() + 4), "OVEC");
		EXPECT_EQ(Bytes(file.begin() + 4, file.begin() + 8), (Bytes{ 1, 0, 0, 0 }));
		uint64_t len = 0;
		for (int i = 7; i >= 0; i--) {
			// Goes from the highest byte down, as the length is little-endian: 1000 is stored as
			// E8 03 and six zeros, giving 3, then 3 * 256 + 232.
			len = (len << 8) | file[24 + i];
		}
		EXPECT_EQ(len, size);

		// The digest and the body, by the openssl tool.
		TempDir::write(tmp.path("plain"), plain);
		// The digest covers the plain bytes without the zero fill.
		std::string md5 = run("openssl md5 -binary '" + tmp.path("plain") + "'");
		EXPECT_EQ(std::string(file.begin() + 8, file.begin() + 24), md5);
		TempDir::write(tmp.path("body"), Bytes(file.begin() + 32, file.end()));
		// -nopad keeps openssl from expecting and stripping its own padding, so the zero fill
		// stays visible for the comparison.
		std::string body = run("openssl enc -d -aes-256-ecb -nopad -K " + std::string(KEY_HEX) + " -in '" + tmp.path("body") + "'");
		Bytes expected = plain;
		expected.resize(padded, 0);
		EXPECT_EQ(Bytes(body.begin(), body.end()), expected);

		Bytes back;
		ASSERT_EQ(read_encrypted(tmp.spath("f"), test_key(), &back), OK);
		EXPECT_EQ(back, plain);
	}
}

TEST_F(EncryptedTest, ReadsWhatTheOpensslToolEncrypted) {
	Bytes plain = content(40);
	Bytes padded = plain;
	// With -nopad openssl accepts only whole blocks, so the 40 bytes are filled up to 48 by hand.
	padded.resize(48, 0);
	TempDir::write(tmp.path("padded"), padded);
	std::string body = run("openssl enc -e -aes-256-ecb -nopad -K " + std::string(KEY_HEX) + " -in '" + tmp.path("padded") + "'");
	TempDir::write(tmp.path("plain"), plain);
	std::string md5 = run("openssl md5 -binary '" + tmp.path("plain") + "'");

	Bytes file = { 'O', 'V', 'E', 'C', 1, 0, 0, 0 };
	file.insert(file.end(), md5.begin(), md5.end());
	// The length is 40, not 48, which tells the reader to drop the 8 fill bytes.
	file.insert(file.end(), { 40, 0, 0, 0, 0, 0, 0, 0 });
	file.insert(file.end(), body.begin(), body.end());
	file.insert(file.end(), { 9, 9, 9 }); // trailing bytes are ignored
	TempDir::write(tmp.path("f"), file);

	Bytes back;
	ASSERT_EQ(read_encrypted(tmp.spath("f"), test_key(), &back), OK);
	EXPECT_EQ(back, plain);
}

TEST_F(EncryptedTest, WrongKeysAndDamagedFiles) {
	ASSERT_EQ(write_encrypted(tmp.spath("good"), content(40), test_key()), OK);
	const Bytes good = TempDir::read(tmp.path("good"));

	struct Case {
		const char *name;
		void (*damage)(Bytes &);
		Error expected;
		const char *message;
	};
	// The good file has 80 bytes: 32 of header and 48 of body. Setting byte 28 adds 2^32 to the
	// length of 40, byte 31 sets its top bit, and byte 40 lies in the first encrypted block. A
	// null message leaves the error text unchecked.
	const Case cases[] = {
		{ "magic", [](Bytes &b) { b[0] = 'X'; }, ERR_FILE_UNRECOGNIZED, "Condition ' magic != COMP_MAGIC ' is true. returned: ERR_FILE_UNRECOGNIZED" },
		{ "mode 0", [](Bytes &b) { b[4] = 0; }, ERR_FILE_CORRUPT, "Condition ' stored_mode == 0 ' is true. returned: ERR_FILE_CORRUPT" },
		{ "mode 2", [](Bytes &b) { b[4] = 2; }, ERR_FILE_CORRUPT, "Index stored_mode out of size (MODE_MAX)." },
		{ "cut inside the body", [](Bytes &b) { b.resize(b.size() - 1); }, ERR_FILE_CORRUPT, nullptr },
		{ "length past the file", [](Bytes &b) { b[28] = 1; }, ERR_FILE_CORRUPT, nullptr },
		{ "length beyond 32 bits", [](Bytes &b) { b[31] = 0x80; }, ERR_FILE_CORRUPT, nullptr },
		{ "body byte", [](Bytes &b) { b[40] ^= 1; }, ERR_FILE_CORRUPT, nullptr },
		{ "header cut", [](Bytes &b) { b.resize(10); }, ERR_FILE_CORRUPT, nullptr },
	};
	for (const Case &c : cases) {
		Bytes bad = good;
		c.damage(bad);
		TempDir::write(tmp.path("bad"), bad);
		ErrorCapture errors;
		Bytes back;
		EXPECT_EQ(read_encrypted(tmp.spath("bad"), test_key(), &back), c.expected) << c.name;
		ASSERT_EQ(errors.count(), 1u) << c.name;
		if (c.message) {
			EXPECT_EQ(errors.get()[0].error, c.message) << c.name;
		}
	}

	ErrorCapture errors;
	Bytes back;
	EXPECT_EQ(read_encrypted(tmp.spath("good"), test_key(1), &back), ERR_FILE_CORRUPT);

	// Passwords differing in one character.
	FileAccess *base = FileAccess::open(tmp.spath("pw"), FileAccess::WRITE);
	FileAccessEncrypted w;
	ASSERT_EQ(w.open_and_parse_password(base, "secret", FileAccessEncrypted::MODE_ENCRYPT_AES256), OK);
	w.store_32(77);
	w.close();
	for (const char *pw : { "secret", "secreT" }) {
		FileAccess *rb = FileAccess::open(tmp.spath("pw"), FileAccess::READ);
		FileAccessEncrypted r;
		Error err = r.open_and_parse_password(rb, pw, FileAccessEncrypted::MODE_DECRYPT);
		if (err == OK) {
			EXPECT_EQ(r.get_32(), 77u);
		} else {
			// As in read_encrypted, rb is still ours when parsing failed; on success r holds it.
			memdelete(rb);
		}
		EXPECT_EQ(err, std::string(pw) == "secret" ? OK : ERR_FILE_CORRUPT);
	}
}

TEST_F(EncryptedTest, KeyNeverPrinted) {
	ASSERT_EQ(write_encrypted(tmp.spath("f"), content(20), test_key(0xAB)), OK);
	TestOS::get()->begin_capture();
	ErrorCapture errors(false);
	Bytes back;
	EXPECT_EQ(read_encrypted(tmp.spath("f"), test_key(0xAC), &back), ERR_FILE_CORRUPT);
	std::string printed = TestOS::get()->end_capture();
	// 1128617551 is 0x4345564F, the bytes of "OVEC" read as a little-endian number. Finding it
	// proves that the capture took printed output, so the absence of the key below means
	// something.
	EXPECT_NE(printed.find("MAGIC: 1128617551"), std::string::npos);
	for (const CapturedError &e : errors.get()) {
		printed += e.error + e.detail;
	}
	for (const char *secret : { "ab0102", "ac0102", "AB0102", "171" /* 0xAB */ }) {
		EXPECT_EQ(printed.find(secret), std::string::npos) << secret;
	}
}

TEST_F(EncryptedTest, PositionsWhileReadingAndWriting) {
	FileAccess *base = FileAccess::open(tmp.spath("f"), FileAccess::WRITE);
	FileAccessEncrypted w;
	ASSERT_EQ(w.open_and_parse(base, test_key(), FileAccessEncrypted::MODE_ENCRYPT_AES256), OK);
	const uint8_t abc[3] = { 'a', 'b', 'c' };
	w.store_buffer(abc, 3);
	w.seek(1);
	const uint8_t xyz[3] = { 'x', 'y', 'z' };
	w.store_buffer(xyz, 3); // overwrites two, appends one
	EXPECT_EQ(w.get_len(), 4u);
	ErrorCapture errors;
	EXPECT_EQ(w.get_8(), 0);
	EXPECT_EQ(errors.count(), 1u);
	w.close();

	FileAccess *rb = FileAccess::open(tmp.spath("f"), FileAccess::READ);
	FileAccessEncrypted r;
	ASSERT_EQ(r.open_and_parse(rb, test_key(), FileAccessEncrypted::MODE_DECRYPT), OK);
	// Refused because r already has a file. r keeps rb, so rb is not deleted after this error.
	EXPECT_EQ(r.open_and_parse(rb, test_key(), FileAccessEncrypted::MODE_DECRYPT), ERR_ALREADY_IN_USE);
	uint8_t buf[8];
	EXPECT_EQ(r.get_buffer(buf, 4), 4);
	EXPECT_EQ(std::string((char *)buf, 4), "axyz");
	EXPECT_FALSE(r.eof_reached());
	EXPECT_EQ(r.get_error(), OK);
	EXPECT_EQ(r.get_8(), 0);
	EXPECT_TRUE(r.eof_reached());
	EXPECT_EQ(r.get_error(), ERR_FILE_EOF);
	// A seek past the end stops at the length, 4, and clears the end-of-file state.
	r.seek(100);
	EXPECT_EQ(r.get_pos(), 4u);
	EXPECT_FALSE(r.eof_reached());
	r.seek_end(-1);
	EXPECT_EQ(r.get_8(), 'z');
	r.store_8(1);
	// The three are the read from the writer, the second open and the store into the reader.
	EXPECT_EQ(errors.count(), 3u);
}

TEST_F(EncryptedTest, FailedFinalWriteIsReported) {
	FileAccess *base = FileAccess::open(tmp.spath("f"), FileAccess::WRITE);
	FileAccessEncrypted w;
	ASSERT_EQ(w.open_and_parse(base, test_key(), FileAccessEncrypted::MODE_ENCRYPT_AES256), OK);
	// 20000 bytes are 1250 whole blocks, so the file would take 20032 bytes, well past the limit
	// that close runs into.
	Bytes big = content(20000);
	w.store_buffer(big.data(), (int)big.size());

	struct rlimit old_limit;
	ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old_limit), 0);
	void (*old_handler)(int) = signal(SIGXFSZ, SIG_IGN);
	struct rlimit small = old_limit;
	small.rlim_cur = 4096;
	ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
	{
		ErrorCapture errors;
		w.close();
	}
	setrlimit(RLIMIT_FSIZE, &old_limit);
	signal(SIGXFSZ, old_handler);
	EXPECT_EQ(w.get_error(), ERR_FILE_CANT_WRITE);
}

TEST_F(EncryptedTest, ScriptKeyIsABuildSetting) {
	Vector<uint8_t> key;
	ErrorCapture errors;
	// The macro decides at build time which result is right: a 32-byte key, or ERR_UNCONFIGURED
	// with one error that names the missing key.
	Error err = FileAccessEncrypted::get_script_encryption_key(&key);
#ifdef ORVANE_SCRIPT_ENCRYPTION_KEY
	EXPECT_EQ(err, OK);
	EXPECT_EQ(key.size(), 32);
#else
	EXPECT_EQ(err, ERR_UNCONFIGURED);
	ASSERT_EQ(errors.count(), 1u);
	EXPECT_NE(errors.get()[0].detail.find("no script encryption key"), std::string::npos);
#endif
}

} // namespace
