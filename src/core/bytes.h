// Bounds-checked cursor over bytes: the only way binary readers touch file data.
#pragma once

#include <cstdint>
#include <cstring>
#include <span>
#include <string>

namespace qx {

class ByteCursor {
public:
    ByteCursor() = default;
    ByteCursor(const uint8_t *data, size_t size) : FData(data), FSize(size) {}
    explicit ByteCursor(std::span<const uint8_t> bytes) : FData(bytes.data()), FSize(bytes.size()) {}

    size_t Size() const { return FSize; }
    size_t Offset() const { return FPos; }
    size_t Remaining() const { return FPos <= FSize ? FSize - FPos : 0; }
    bool Seek(size_t offset) {
        if (offset > FSize) return false;
        FPos = offset;
        return true;
    }
    bool Skip(size_t count) {
        if (count > Remaining()) return false;
        FPos += count;
        return true;
    }
    // A sub-cursor over [offset, offset+length) of this cursor's bytes; false when outside.
    bool Sub(size_t offset, size_t length, ByteCursor &out) const {
        if (offset > FSize || length > FSize - offset) return false;
        out = ByteCursor(FData + offset, length);
        return true;
    }
    const uint8_t *Data() const { return FData; }

    bool ReadU8(uint8_t &v) { return ReadRaw(&v, 1); }
    bool ReadI8(int8_t &v) { return ReadRaw(&v, 1); }
    bool ReadU16BE(uint16_t &v) { return ReadBE(v); }
    bool ReadI16BE(int16_t &v) {
        uint16_t u;
        if (!ReadBE(u)) return false;
        v = int16_t(u);
        return true;
    }
    bool ReadU32BE(uint32_t &v) { return ReadBE(v); }
    bool ReadI32BE(int32_t &v) {
        uint32_t u;
        if (!ReadBE(u)) return false;
        v = int32_t(u);
        return true;
    }
    bool ReadU64BE(uint64_t &v) { return ReadBE(v); }
    bool ReadU16LE(uint16_t &v) { return ReadLE(v); }
    bool ReadU32LE(uint32_t &v) { return ReadLE(v); }
    bool ReadI32LE(int32_t &v) {
        uint32_t u;
        if (!ReadLE(u)) return false;
        v = int32_t(u);
        return true;
    }
    bool ReadU64LE(uint64_t &v) { return ReadLE(v); }
    bool ReadBytes(void *out, size_t count) { return ReadRaw(out, count); }
    bool ReadString(size_t count, std::string &out) {
        if (count > Remaining()) return false;
        out.assign(reinterpret_cast<const char *>(FData + FPos), count);
        FPos += count;
        return true;
    }

private:
    bool ReadRaw(void *out, size_t count) {
        if (count > Remaining()) return false;
        if (count) std::memcpy(out, FData + FPos, count);
        FPos += count;
        return true;
    }
    template <typename T> bool ReadBE(T &v) {
        uint8_t b[sizeof(T)];
        if (!ReadRaw(b, sizeof(T))) return false;
        T r = 0;
        for (size_t i = 0; i < sizeof(T); ++i) r = T((r << 8) | b[i]);
        v = r;
        return true;
    }
    template <typename T> bool ReadLE(T &v) {
        uint8_t b[sizeof(T)];
        if (!ReadRaw(b, sizeof(T))) return false;
        T r = 0;
        for (size_t i = sizeof(T); i-- > 0;) r = T((r << 8) | b[i]);
        v = r;
        return true;
    }

    const uint8_t *FData = nullptr;
    size_t FSize = 0;
    size_t FPos = 0;
};

} // namespace qx
