// The game's code and the proofs of it, on libsodium: Argon2id for the key, keyed BLAKE2b for the
// proofs, the system's random numbers for codes, salts and challenges.
#include "platform/net/admission.h"

#include <sodium.h>

#include <algorithm>

namespace net::admission {

namespace {

// Letters and digits that cannot be read as one another.
constexpr char ALPHABET[] = "23456789abcdefghjkmnpqrstuvwxyz";

// Cheap enough for a machine joining (some tens of milliseconds, 8 MiB), dear for one trying codes.
constexpr unsigned long long KEY_OPS = 2;
constexpr std::size_t KEY_MEMORY = 8u << 20;

Proof proof(const Key& key, char side, const Nonce& hostNonce, const Nonce& joinerNonce)
{
    uint8_t message[1 + 2 * NONCE_BYTES];
    message[0] = static_cast<uint8_t>(side);
    std::copy(hostNonce.begin(), hostNonce.end(), message + 1);
    std::copy(joinerNonce.begin(), joinerNonce.end(), message + 1 + NONCE_BYTES);
    Proof out{};
    crypto_generichash(out.data(), out.size(), message, sizeof message, key.bytes.data(), key.bytes.size());
    return out;
}

}  // namespace

bool start(std::string& error)
{
    if (sodium_init() < 0) {
        error = "cannot start the cryptography library (libsodium)";
        return false;
    }
    return true;
}

std::string makeCode()
{
    std::string code;
    for (std::size_t i = 0; i < CODE_LENGTH; ++i)
        code += ALPHABET[randombytes_uniform(sizeof ALPHABET - 1)];
    return code;
}

Salt makeSalt()
{
    Salt s;
    randombytes_buf(s.data(), s.size());
    return s;
}

Nonce makeNonce()
{
    Nonce n;
    randombytes_buf(n.data(), n.size());
    return n;
}

Key makeKey(const std::string& code, const Salt& salt)
{
    static_assert(SALT_BYTES == crypto_pwhash_SALTBYTES);
    Key key;
    key.made = crypto_pwhash(key.bytes.data(), key.bytes.size(), code.data(), code.size(), salt.data(), KEY_OPS,
                             KEY_MEMORY, crypto_pwhash_ALG_ARGON2ID13) == 0;
    return key;
}

Proof joinerProof(const Key& key, const Nonce& hostNonce, const Nonce& joinerNonce)
{
    return proof(key, 'j', hostNonce, joinerNonce);
}

Proof hostProof(const Key& key, const Nonce& hostNonce, const Nonce& joinerNonce)
{
    return proof(key, 'h', hostNonce, joinerNonce);
}

bool same(const Proof& a, const Proof& b)
{
    return sodium_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace net::admission
