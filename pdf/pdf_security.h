// The standard security handler of PDF files: the file key for the empty user password
// (revisions 2 to 6: RC4 40 to 128 bits, AES-128, AES-256) and the decryption of each object's
// strings and streams with it. Files locked with a user password are refused: there is no one
// to ask for it in a batch, and guessing is not our business.
#pragma once

#include "pdf/pdf_objects.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace pdf {

class PdfSecurity {
  public:
    // Takes the encryption dictionary and the first file identifier. 0 ready; -1 a user
    // password is needed; -2 a handler or method we do not have, or a damaged dictionary.
    // Message() says which.
    [[nodiscard]] int Open(const PdfObject& encrypt, std::string_view fileId);
    const std::string& Message() const { return message_; }

    // Decrypts in place the strings of object number/generation, freshly read (its containers
    // are shared with no other object).
    void DecryptObject(PdfObject& object, int64_t number, int64_t generation) const;
    // The data of a stream of object number/generation, decrypted (AES padding removed).
    std::string DecryptStream(std::string_view data, int64_t number, int64_t generation) const;
    // False when the file leaves its metadata streams in clear.
    bool EncryptsMetadata() const { return encryptMetadata_; }

  private:
    enum class Method { None, Rc4, Aes128, Aes256 };
    std::string Decrypt(Method method, std::string_view data, int64_t number, int64_t generation) const;
    void DecryptStrings(PdfObject& object, int64_t number, int64_t generation, int depth) const;

    std::string key_;
    Method streams_ = Method::None;
    Method strings_ = Method::None;
    bool encryptMetadata_ = true;
    std::string message_;
};

} // namespace pdf
