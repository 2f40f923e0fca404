// Build-time tool: the build tree's installer signing key and detached Ed25519 signatures.
//
//   ostreva-test-signer keygen <secret-key-file> <header>
//       Makes the key pair unless the secret key file is there already, then writes the public
//       key as the header that the build settings take it from.
//   ostreva-test-signer sign <secret-key-file> <file> <signature-file>
//       Writes the detached signature (64 bytes) of the file.
#include <sodium.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// Creates an Ed25519 key pair for the build tree and signs files with it. main prepares libsodium
// and hands the arguments to keygen or sign; the secret key file is the only thing passed between
// the two, so keygen has to run first. Errors the code detects end in this helper, whose 1 becomes
// the exit status.
int fail(const std::string& text) {
    std::fprintf(stderr, "ostreva-test-signer: %s\n", text.c_str());
    return 1;
}

// An empty file counts as read and gives an empty vector, so callers that need a certain length
// check it themselves.
bool readFile(const std::string& path, std::vector<unsigned char>* out) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    out->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

bool writeFile(const std::string& path, const unsigned char* data, size_t size) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
    return bool(out);
}

// An existing key of the right length is kept, while the header is written on each successful run
// from whichever key is in use.
int keygen(const std::string& keyPath, const std::string& headerPath) {
    std::vector<unsigned char> secret;
    if (!readFile(keyPath, &secret) || secret.size() != crypto_sign_SECRETKEYBYTES) {
        unsigned char pk[crypto_sign_PUBLICKEYBYTES];
        // crypto_sign_keypair fills a fixed number of bytes, and after a failed read the vector
        // may be empty or of the wrong length.
        secret.resize(crypto_sign_SECRETKEYBYTES);
        crypto_sign_keypair(pk, secret.data());
        if (!writeFile(keyPath, secret.data(), secret.size()))
            return fail("cannot write " + keyPath);
        std::filesystem::permissions(keyPath,
                                     std::filesystem::perms::owner_read | std::filesystem::perms::owner_write,
                                     std::filesystem::perm_options::replace);
    }
    // Derived from the secret key, so a kept key and a new one take the same path to the header.
    unsigned char pk[crypto_sign_PUBLICKEYBYTES];
    crypto_sign_ed25519_sk_to_pk(pk, secret.data());
    // Two hex digits per byte plus the closing NUL: 32 bytes need 65 characters.
    char hex[crypto_sign_PUBLICKEYBYTES * 2 + 1];
    sodium_bin2hex(hex, sizeof hex, pk, sizeof pk);
    const std::string header =
        "// Generated at build time: the public half of this build tree's installer test key.\n"
        "#pragma once\n#define OSTREVA_TEST_INSTALLER_PUBLIC_KEY \"" +
        std::string(hex) + "\"\n";
    if (!writeFile(headerPath, reinterpret_cast<const unsigned char*>(header.data()), header.size()))
        return fail("cannot write " + headerPath);
    return 0;
}

int sign(const std::string& keyPath, const std::string& filePath, const std::string& sigPath) {
    std::vector<unsigned char> secret, content;
    if (!readFile(keyPath, &secret) || secret.size() != crypto_sign_SECRETKEYBYTES)
        return fail("no secret key in " + keyPath);
    if (!readFile(filePath, &content))
        return fail("cannot read " + filePath);
    unsigned char sig[crypto_sign_BYTES];
    // The length output can be null because a detached Ed25519 signature has a fixed size.
    crypto_sign_detached(sig, nullptr, content.data(), content.size(), secret.data());
    sodium_memzero(secret.data(), secret.size());
    if (!writeFile(sigPath, sig, sizeof sig))
        return fail("cannot write " + sigPath);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    // Must come before the other libsodium calls. It returns 1 when already initialised, so only a
    // negative result is an error.
    if (sodium_init() < 0)
        return fail("libsodium did not initialise");
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 3 && args[0] == "keygen")
        return keygen(args[1], args[2]);
    if (args.size() == 4 && args[0] == "sign")
        return sign(args[1], args[2], args[3]);
    return fail("usage: keygen <secret-key> <header> | sign <secret-key> <file> <signature>");
}
