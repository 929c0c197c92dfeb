// Cursors over a table file: positions are physical record numbers (0 = before the first).
#pragma once

#include <cstdint>

namespace qx {

class TXBaseFile;

// The moves a table needs from any cursor, physical or index.
class TXBaseCursor {
public:
    virtual ~TXBaseCursor() = default;
    virtual void First() = 0; // before the first record
    virtual void Last() = 0;  // after the last record
    virtual bool Next() = 0;  // false at the end
    virtual bool Prev() = 0;  // false at the beginning
    virtual int64_t PhysicalRecNo() const = 0;
    virtual void SetPhysicalRecNo(int64_t recNo) = 0;
    // Whether the current position is a record of the table.
    virtual bool IsPresent() = 0;
};

// Physical order. In the shared modes a position beyond the cached record count refreshes
// the count from the file size, so that records appended by others become visible.
class TXBasePhysicalCursor : public TXBaseCursor {
public:
    explicit TXBasePhysicalCursor(TXBaseFile &file) : FFile(file) {}
    void First() override { FRecNo = 0; }
    void Last() override;
    bool Next() override;
    bool Prev() override;
    int64_t PhysicalRecNo() const override { return FRecNo; }
    void SetPhysicalRecNo(int64_t recNo) override { FRecNo = recNo < 0 ? 0 : recNo; }
    bool IsPresent() override { return IsPresent(FRecNo); }

private:
    bool IsPresent(int64_t recNo);

    TXBaseFile &FFile;
    int64_t FRecNo = 0;
};

} // namespace qx
