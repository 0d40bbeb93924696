// SPDX-License-Identifier: GPL-3.0-or-later
#include "SlotFile.h"

#include "ByteFile.h"

#include <QtEndian>

#include <bit>
#include <cstdint>
#include <stdexcept>

namespace SlotFile {

// Moves doubles between memory and fixed slots of a game file, by way of their 64-bit pattern in
// little-endian order whatever the machine's own. The SlotFile functions work on a file the caller
// has open; ReadSlots and WriteSlots open one, call them and close it.
QByteArray Encode(double value) {
    QByteArray bytes(8, '\0');
    qToLittleEndian(std::bit_cast<std::uint64_t>(value), bytes.data());
    return bytes;
}

double Decode(const QByteArray& eightBytes) {
    return std::bit_cast<double>(qFromLittleEndian<std::uint64_t>(eightBytes.constData()));
}

std::vector<double> Read(ByteFile& file, int base, ResourceKind first, ResourceKind last) {
    std::vector<double> values;
    // Read slot by slot to step over the gap bytes: with base 10, resource 1 is at offset 18 and
    // resource 2 at 27. A slot past the end of the file decodes to 0.0.
    for (int r = Index(first); r <= Index(last); ++r)
        values.push_back(Decode(file.Read(Offset(base, Resource(r)), 8)));
    return values;
}

void Write(ByteFile& file, int base, ResourceKind first, ResourceKind last, std::span<const double> values) {
    const int count = Index(last) - Index(first) + 1;
    // Checked before the first slot is written, so a wrong count or a reversed range changes no
    // slot.
    if (count <= 0 || static_cast<int>(values.size()) != count)
        throw std::invalid_argument("WriteSlots: one value per resource is needed");
    for (int i = 0; i < count; ++i)
        file.Write(Offset(base, Resource(Index(first) + i)), Encode(values[static_cast<std::size_t>(i)]));
}

} // namespace SlotFile

std::vector<double> ReadSlots(const GamePath& path, int base, ResourceKind first, ResourceKind last) {
    // Opened in the default read-write mode, so reading a missing file creates it empty and
    // returns zeros.
    ByteFile file(path);
    auto values = SlotFile::Read(file, base, first, last);
    file.Close();
    return values;
}

void WriteSlots(const GamePath& path, int base, ResourceKind first, ResourceKind last, std::span<const double> values,
                bool sync) {
    ByteFile file(path);
    SlotFile::Write(file, base, first, last, values);
    if (sync)
        file.Sync();
    // Closed explicitly because the destructor drops a close error, while Close throws it.
    file.Close();
}
