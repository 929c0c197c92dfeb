// The byte vocabulary of the binary readers and writers: a bounds-checked cursor (the only way
// readers touch file data), reads at an offset, stores into a sized buffer, and an appender.
#pragma once

#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace qx {

namespace bytes_detail {

// Builds the value byte by byte, most significant first, so neither the machine's byte order nor
// alignment matters. The bytes 12 34 give 0x1234 big-endian and 0x3412 little-endian.
template <typename T, bool BigEndian> T LoadAt(std::span<const uint8_t> bytes, size_t at) {
    // The size is compared by subtraction, after at is known to be within the span, because at +
    // sizeof(T) could wrap around for a huge offset.
    if (at > bytes.size() || sizeof(T) > bytes.size() - at)
        return 0;
    uint64_t r = 0;
    for (size_t i = 0; i < sizeof(T); ++i)
        r = (r << 8) | bytes[at + (BigEndian ? i : sizeof(T) - 1 - i)];
    return T(r);
}

// Checks no bounds: p must have sizeof(T) writable bytes. Storing the 32-bit value 0x01020304
// gives 01 02 03 04 big-endian and 04 03 02 01 little-endian.
template <typename T, bool BigEndian> void StoreAt(uint8_t *p, T v) {
    for (size_t i = 0; i < sizeof(T); ++i)
        p[BigEndian ? sizeof(T) - 1 - i : i] = uint8_t(uint64_t(v) >> (8 * i));
}

} // namespace bytes_detail

// Values at an offset of a byte span; 0 when any of their bytes lies outside it.
inline uint8_t U8At(std::span<const uint8_t> b, size_t at) {
    return at < b.size() ? b[at] : 0;
}
// The result 0 can be a stored zero or a short span; a caller that must tell them apart has to
// check the size itself.
inline uint16_t U16LEAt(std::span<const uint8_t> b, size_t at) {
    return bytes_detail::LoadAt<uint16_t, false>(b, at);
}
inline uint32_t U32LEAt(std::span<const uint8_t> b, size_t at) {
    return bytes_detail::LoadAt<uint32_t, false>(b, at);
}
inline uint64_t U64LEAt(std::span<const uint8_t> b, size_t at) {
    return bytes_detail::LoadAt<uint64_t, false>(b, at);
}
inline uint16_t U16BEAt(std::span<const uint8_t> b, size_t at) {
    return bytes_detail::LoadAt<uint16_t, true>(b, at);
}
inline uint32_t U32BEAt(std::span<const uint8_t> b, size_t at) {
    return bytes_detail::LoadAt<uint32_t, true>(b, at);
}
inline uint64_t U64BEAt(std::span<const uint8_t> b, size_t at) {
    return bytes_detail::LoadAt<uint64_t, true>(b, at);
}

// Stores into a buffer that the caller has sized for them.
inline void StoreU32LE(uint8_t *p, uint32_t v) {
    bytes_detail::StoreAt<uint32_t, false>(p, v);
}
inline void StoreU32BE(uint8_t *p, uint32_t v) {
    bytes_detail::StoreAt<uint32_t, true>(p, v);
}

// Reads forward through bytes it does not own, which must outlive the cursor and its sub-cursors.
// FPos never passes FSize. An operation that returns false leaves both the position and the
// caller's output unchanged, so a reader can try something else from the same place.
class ByteCursor {
public:
    // An empty cursor: data is null, and reading even one byte fails.
    ByteCursor() = default;
    ByteCursor(const uint8_t *data, size_t size) : FData(data), FSize(size) {}
    explicit ByteCursor(std::span<const uint8_t> bytes)
        : FData(bytes.data()), FSize(bytes.size()) {}

    size_t Size() const { return FSize; }
    size_t Offset() const { return FPos; }
    size_t Remaining() const { return FPos <= FSize ? FSize - FPos : 0; }
    // An offset equal to the size is accepted and puts the cursor at the end, with nothing
    // remaining.
    bool Seek(size_t offset) {
        if (offset > FSize)
            return false;
        FPos = offset;
        return true;
    }
    bool Skip(size_t count) {
        if (count > Remaining())
            return false;
        FPos += count;
        return true;
    }
    // A sub-cursor over [offset, offset+length) of this cursor's bytes; false when outside.
    bool Sub(size_t offset, size_t length, ByteCursor &out) const {
        // The offset counts from the start of the data, not from the current position. Testing it
        // first keeps FSize - offset from wrapping around.
        if (offset > FSize || length > FSize - offset)
            return false;
        // The new cursor starts at position 0, so its offsets are relative to the slice.
        out = ByteCursor(FData + offset, length);
        return true;
    }
    const uint8_t *Data() const { return FData; }

    bool ReadU8(uint8_t &v) { return ReadRaw(&v, 1); }
    bool ReadI8(int8_t &v) { return ReadRaw(&v, 1); }
    bool ReadU16BE(uint16_t &v) { return ReadBE(v); }
    // Reads the unsigned pattern and then converts it, so 0xFFFE becomes -2; v is set only after a
    // successful read.
    bool ReadI16BE(int16_t &v) {
        uint16_t u;
        if (!ReadBE(u))
            return false;
        v = int16_t(u);
        return true;
    }
    bool ReadU32BE(uint32_t &v) { return ReadBE(v); }
    bool ReadI32BE(int32_t &v) {
        uint32_t u;
        if (!ReadBE(u))
            return false;
        v = int32_t(u);
        return true;
    }
    bool ReadU64BE(uint64_t &v) { return ReadBE(v); }
    bool ReadU16LE(uint16_t &v) { return ReadLE(v); }
    bool ReadU32LE(uint32_t &v) { return ReadLE(v); }
    bool ReadI32LE(int32_t &v) {
        uint32_t u;
        if (!ReadLE(u))
            return false;
        v = int32_t(u);
        return true;
    }
    bool ReadU64LE(uint64_t &v) { return ReadLE(v); }
    bool ReadBytes(void *out, size_t count) { return ReadRaw(out, count); }
    // Copies count raw bytes, zero bytes included. The check comes before the assignment, so a
    // corrupt length fails instead of asking for a huge string.
    bool ReadString(size_t count, std::string &out) {
        if (count > Remaining())
            return false;
        out.assign(reinterpret_cast<const char *>(FData + FPos), count);
        FPos += count;
        return true;
    }

private:
    bool ReadRaw(void *out, size_t count) {
        if (count > Remaining())
            return false;
        // An empty cursor has a null pointer, which memcpy must not be given even for a count of
        // 0.
        if (count)
            std::memcpy(out, FData + FPos, count);
        FPos += count;
        return true;
    }
    template <typename T> bool ReadBE(T &v) { return ReadOrdered<T, true>(v); }
    template <typename T> bool ReadLE(T &v) { return ReadOrdered<T, false>(v); }
    // The bounds are checked here because LoadAt reports missing bytes only as 0, which would look
    // like a real value.
    template <typename T, bool BigEndian> bool ReadOrdered(T &v) {
        if (sizeof(T) > Remaining())
            return false;
        v = bytes_detail::LoadAt<T, BigEndian>({FData, FSize}, FPos);
        FPos += sizeof(T);
        return true;
    }

    const uint8_t *FData = nullptr;
    size_t FSize = 0;
    size_t FPos = 0;
};

// Appends big-endian values to a growing buffer, as file formats such as TrueType and ICC
// store them.
class ByteWriter {
public:
    void U8(uint8_t v) { FBytes.push_back(v); }
    // The wider writers are built from the narrower ones, high half first, which is what makes the
    // order big-endian.
    void U16BE(uint16_t v) {
        U8(uint8_t(v >> 8));
        U8(uint8_t(v));
    }
    void I16BE(int16_t v) { U16BE(uint16_t(v)); }
    void U32BE(uint32_t v) {
        U16BE(uint16_t(v >> 16));
        U16BE(uint16_t(v));
    }
    void I64BE(int64_t v) {
        // Shifted as unsigned so that a negative value keeps its bit pattern: -2 is written as
        // seven bytes FF and then FE.
        U32BE(uint32_t(uint64_t(v) >> 32));
        U32BE(uint32_t(v));
    }
    // The data must not point into this writer's own buffer, which may move while it grows.
    void Bytes(const void *data, size_t count) {
        const auto *p = static_cast<const uint8_t *>(data);
        FBytes.insert(FBytes.end(), p, p + count);
    }
    void Zeros(size_t count) { FBytes.insert(FBytes.end(), count, 0); }
    // Zeros up to the next multiple of `alignment` bytes.
    void PadTo(size_t alignment) { Zeros((alignment - FBytes.size() % alignment) % alignment); }
    // Overwrites 4 bytes already written, at `at`.
    void PatchU32BE(size_t at, uint32_t v) { StoreU32BE(FBytes.data() + at, v); }
    // Overwrites without growing or checking: at + count must not exceed Size(). Space for a value
    // known only later is therefore appended first, for example with Zeros, and patched
    // afterwards.
    void PatchBytes(size_t at, const void *data, size_t count) {
        std::memcpy(FBytes.data() + at, data, count);
    }
    // Also the offset at which the next value will land, to be noted before appending a
    // placeholder.
    size_t Size() const { return FBytes.size(); }
    // Moves the buffer out instead of copying it, so this comes last: offsets noted earlier no
    // longer apply to the writer.
    std::vector<uint8_t> Take() { return std::move(FBytes); }

private:
    std::vector<uint8_t> FBytes;
};

} // namespace qx
