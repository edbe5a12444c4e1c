#include "pdf/pdf_security.h"

#include <nettle/aes.h>
#include <nettle/arcfour.h>
#include <nettle/cbc.h>
#include <nettle/md5.h>
#include <nettle/sha2.h>

#include <algorithm>
#include <cstring>

namespace pdf {
namespace {

// The 32 bytes every password is padded with before hashing (revisions 2 to 4).
constexpr uint8_t kPadding[32] = {0x28, 0xBF, 0x4E, 0x5E, 0x4E, 0x75, 0x8A, 0x41, 0x64, 0x00, 0x4E,
                                  0x56, 0xFF, 0xFA, 0x01, 0x08, 0x2E, 0x2E, 0x00, 0xB6, 0xD0, 0x68,
                                  0x3E, 0x80, 0x2F, 0x0C, 0xA9, 0xFE, 0x64, 0x53, 0x69, 0x7A};

const uint8_t* Bytes(std::string_view s) { return reinterpret_cast<const uint8_t*>(s.data()); }
uint8_t* Bytes(std::string& s) { return reinterpret_cast<uint8_t*>(s.data()); }

std::string Md5(std::string_view data) {
    md5_ctx ctx;
    md5_init(&ctx);
    md5_update(&ctx, data.size(), Bytes(data));
    std::string out(MD5_DIGEST_SIZE, '\0');
    md5_digest(&ctx, out.size(), Bytes(out));
    return out;
}

std::string Rc4(std::string_view key, std::string_view data) {
    arcfour_ctx ctx;
    arcfour_set_key(&ctx, key.size(), Bytes(key));
    std::string out(data.size(), '\0');
    arcfour_crypt(&ctx, data.size(), Bytes(out), Bytes(data));
    return out;
}

std::string Sha2(int bits, std::string_view data) {
    std::string out;
    if (bits == 256) {
        sha256_ctx c;
        sha256_init(&c);
        sha256_update(&c, data.size(), Bytes(data));
        out.resize(SHA256_DIGEST_SIZE);
        sha256_digest(&c, out.size(), Bytes(out));
    } else if (bits == 384) {
        sha384_ctx c;
        sha384_init(&c);
        sha384_update(&c, data.size(), Bytes(data));
        out.resize(SHA384_DIGEST_SIZE);
        sha384_digest(&c, out.size(), Bytes(out));
    } else {
        sha512_ctx c;
        sha512_init(&c);
        sha512_update(&c, data.size(), Bytes(data));
        out.resize(SHA512_DIGEST_SIZE);
        sha512_digest(&c, out.size(), Bytes(out));
    }
    return out;
}

// CBC over whole blocks, no padding added or taken; the key is 16 or 32 bytes.
std::string AesCbc(bool encrypt, std::string_view key, std::string_view iv, std::string_view data) {
    std::string out(data.size() - data.size() % 16, '\0');
    uint8_t chain[16];
    std::memcpy(chain, iv.data(), 16);
    if (key.size() == 16) {
        aes128_ctx c;
        if (encrypt) {
            aes128_set_encrypt_key(&c, Bytes(key));
            cbc_encrypt(&c, reinterpret_cast<nettle_cipher_func*>(aes128_encrypt), 16, chain, out.size(),
                        Bytes(out), Bytes(data));
        } else {
            aes128_set_decrypt_key(&c, Bytes(key));
            cbc_decrypt(&c, reinterpret_cast<nettle_cipher_func*>(aes128_decrypt), 16, chain, out.size(),
                        Bytes(out), Bytes(data));
        }
    } else {
        aes256_ctx c;
        if (encrypt) {
            aes256_set_encrypt_key(&c, Bytes(key));
            cbc_encrypt(&c, reinterpret_cast<nettle_cipher_func*>(aes256_encrypt), 16, chain, out.size(),
                        Bytes(out), Bytes(data));
        } else {
            aes256_set_decrypt_key(&c, Bytes(key));
            cbc_decrypt(&c, reinterpret_cast<nettle_cipher_func*>(aes256_decrypt), 16, chain, out.size(),
                        Bytes(out), Bytes(data));
        }
    }
    return out;
}

// The revision 6 hash: rounds of AES-128 and SHA-2 until the last byte says stop (at least 64).
std::string HardenedHash(std::string_view password, std::string_view salt, std::string_view userKey) {
    std::string k = Sha2(256, std::string(password) + std::string(salt) + std::string(userKey));
    for (int round = 0;; ++round) {
        const std::string once = std::string(password) + k + std::string(userKey);
        std::string k1;
        k1.reserve(once.size() * 64);
        for (int i = 0; i < 64; ++i) k1 += once;
        const std::string e = AesCbc(true, std::string_view(k).substr(0, 16), std::string_view(k).substr(16, 16), k1);
        // The first 16 bytes as a big number modulo 3: 256 is 1 modulo 3, so their sum will do.
        unsigned sum = 0;
        for (int i = 0; i < 16; ++i) sum += uint8_t(e[size_t(i)]);
        k = Sha2(sum % 3 == 0 ? 256 : sum % 3 == 1 ? 384 : 512, e);
        if (round >= 63 && uint8_t(e.back()) <= unsigned(round - 31)) break;
    }
    return k.substr(0, 32);
}

std::string Fixed(const PdfObject* o, size_t n) {
    if (!o || o->type != PdfType::String || o->text.size() < n) return {};
    return o->text.substr(0, n);
}

} // namespace

int PdfSecurity::Open(const PdfObject& encrypt, std::string_view fileId) {
    key_.clear();
    streams_ = strings_ = Method::None;
    encryptMetadata_ = true;
    const PdfObject* filter = encrypt.Get("Filter");
    if (!encrypt.IsDict() || !filter || !filter->IsName("Standard")) {
        message_ = "The file is encrypted with a security handler other than the standard one";
        return -2;
    }
    const int v = int(encrypt.Get("V") ? encrypt.Get("V")->Number() : 0);
    const int r = int(encrypt.Get("R") ? encrypt.Get("R")->Number() : 0);
    if (const PdfObject* em = encrypt.Get("EncryptMetadata"); em && em->type == PdfType::Bool)
        encryptMetadata_ = em->boolean;
    // Which method strings and streams use: V 1-2 RC4 throughout; V 4-5 name crypt filters.
    Method method = Method::Rc4;
    if (v >= 4) {
        auto filterMethod = [&](std::string_view key) {
            const PdfObject* name = encrypt.Get(key);
            if (!name || name->IsName("Identity")) return Method::None;
            const PdfObject* cf = encrypt.Get("CF");
            const PdfObject* entry = cf && name->type == PdfType::Name ? cf->Get(name->text) : nullptr;
            const PdfObject* cfm = entry ? entry->Get("CFM") : nullptr;
            if (cfm && cfm->IsName("V2")) return Method::Rc4;
            if (cfm && cfm->IsName("AESV2")) return Method::Aes128;
            if (cfm && cfm->IsName("AESV3")) return Method::Aes256;
            return Method::None;
        };
        streams_ = filterMethod("StmF");
        strings_ = filterMethod("StrF");
    } else {
        streams_ = strings_ = method;
    }
    if (r < 2 || r > 6 || v < 1 || v == 3 || v > 5 || (r >= 5) != (v == 5)) {
        message_ = "The file's encryption (revision " + std::to_string(r) + ") is not one we can read";
        return -2;
    }
    if (r >= 5) {
        // AES-256: the key is unwrapped from /UE with a hash of the password and the key salt.
        const std::string u = Fixed(encrypt.Get("U"), 48);
        const std::string ue = Fixed(encrypt.Get("UE"), 32);
        if (u.empty() || ue.empty()) {
            message_ = "The file's encryption dictionary is damaged";
            return -2;
        }
        auto hash = [&](std::string_view salt) {
            return r == 5 ? Sha2(256, salt) : HardenedHash("", salt, "");
        };
        if (hash(std::string_view(u).substr(32, 8)) != u.substr(0, 32)) {
            message_ = "The file is protected by a user password";
            return -1;
        }
        key_ = AesCbc(false, hash(std::string_view(u).substr(40, 8)), std::string(16, '\0'), ue);
        return 0;
    }
    const std::string o = Fixed(encrypt.Get("O"), 32);
    const std::string u = Fixed(encrypt.Get("U"), r == 2 ? 32 : 16);
    const PdfObject* p = encrypt.Get("P");
    if (o.empty() || u.empty() || !p || !p->IsNumber()) {
        message_ = "The file's encryption dictionary is damaged";
        return -2;
    }
    size_t length = r == 2 ? 5 : size_t(encrypt.Get("Length") ? encrypt.Get("Length")->Number(128) : 40) / 8;
    if (v == 4) length = 16;
    if (length < 5 || length > 16) {
        message_ = "The file's encryption key length is not one we can read";
        return -2;
    }
    const uint32_t perms = uint32_t(int64_t(p->Number()));
    std::string in(reinterpret_cast<const char*>(kPadding), 32);
    in += o;
    for (int i = 0; i < 4; ++i) in += char((perms >> (8 * i)) & 0xFF);
    in += fileId;
    if (r >= 4 && !encryptMetadata_) in += std::string(4, '\xFF');
    std::string key = Md5(in).substr(0, length);
    if (r >= 3)
        for (int i = 0; i < 50; ++i) key = Md5(key).substr(0, length);
    // Check the key by producing /U from it the way a writer does.
    std::string check;
    if (r == 2) {
        check = Rc4(key, std::string_view(reinterpret_cast<const char*>(kPadding), 32));
    } else {
        check = Rc4(key, Md5(std::string(reinterpret_cast<const char*>(kPadding), 32) + std::string(fileId)));
        for (int i = 1; i <= 19; ++i) {
            std::string k = key;
            for (char& c : k) c = char(uint8_t(c) ^ uint8_t(i));
            check = Rc4(k, check);
        }
        check.resize(16);
    }
    if (check != u) {
        message_ = "The file is protected by a user password";
        return -1;
    }
    key_ = key;
    return 0;
}

std::string PdfSecurity::Decrypt(Method method, std::string_view data, int64_t number, int64_t generation) const {
    if (method == Method::None) return std::string(data);
    std::string key = key_;
    if (method != Method::Aes256) {
        std::string in = key_;
        for (int i = 0; i < 3; ++i) in += char((uint64_t(number) >> (8 * i)) & 0xFF);
        for (int i = 0; i < 2; ++i) in += char((uint64_t(generation) >> (8 * i)) & 0xFF);
        if (method == Method::Aes128) in += "sAlT";
        key = Md5(in).substr(0, std::min<size_t>(key_.size() + 5, 16));
    }
    if (method == Method::Rc4) return Rc4(key, data);
    // AES: a 16-byte start vector, then whole blocks ending in their padding.
    if (data.size() < 32) return {};
    std::string out = AesCbc(false, key, data.substr(0, 16), data.substr(16));
    const uint8_t pad = out.empty() ? 0 : uint8_t(out.back());
    if (pad >= 1 && pad <= 16 && pad <= out.size()) out.resize(out.size() - pad);
    return out;
}

void PdfSecurity::DecryptStrings(PdfObject& object, int64_t number, int64_t generation, int depth) const {
    if (depth > kPdfMaxNesting) return;
    if (object.type == PdfType::String) {
        object.text = Decrypt(strings_, object.text, number, generation);
    } else if (object.type == PdfType::Array && object.array) {
        for (PdfObject& o : *object.array) DecryptStrings(o, number, generation, depth + 1);
    } else if (object.IsDict() && object.dict) {
        for (auto& [k, o] : *object.dict) DecryptStrings(o, number, generation, depth + 1);
    }
}

void PdfSecurity::DecryptObject(PdfObject& object, int64_t number, int64_t generation) const {
    DecryptStrings(object, number, generation, 0);
}

std::string PdfSecurity::DecryptStream(std::string_view data, int64_t number, int64_t generation) const {
    return Decrypt(streams_, data, number, generation);
}

} // namespace pdf
