#pragma once

#include <QString>

#include <cstdint>

// The administrator password store pdadsdw in the working directory. Its first u16 says which form it has:
//   0 (or a missing or empty file)  the empty password only;
//   8                               a legacy text record holding the password itself;
//   kDigestTag                      a salted Argon2id digest: the tag, then libsodium's crypto_pwhash_str
//                                   text (algorithm, cost, 16-byte salt and digest), then a NUL byte.
// The console writes only the digest form. The file is read afresh on every check.
class AdminPasswordStore {
public:
    static constexpr std::uint16_t kDigestTag = 0x4132; // the bytes "2A" at the start of the file

    enum class Verdict { Accepted, Refused, Damaged };

    explicit AdminPasswordStore(QString path = QStringLiteral("pdadsdw"));

    // Damaged: the first u16 is none of the three forms, or the digest record is malformed; no password passes.
    Verdict Check(const QString& password) const;
    bool Accepts(const QString& password) const { return Check(password) == Verdict::Accepted; }

    // Writes a digest record of `password` with a fresh random salt, replacing the whole file atomically: a crash
    // or a full disk leaves the old store, never an empty one. The password must be Windows-1251 text.
    void Replace(const QString& password) const;

    const QString& Path() const { return path_; }

    // What the administrator is told when the store is damaged.
    static QString DamagedMessage();

private:
    QString path_;
};
