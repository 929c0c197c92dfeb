/*
 * Opens a dBase or FoxPro table, keeps its header in step with the file, and decodes record fields
 * through the parsed descriptors. Opening has two steps: OpenStructure reads the header,
 * descriptors and production index, then CommitOpen opens the memo file and writes the header if
 * anything marked it for update. Between the two steps FLead and FHeaderAsRead keep what was read,
 * so that an unchanged header need not be written again. A failure in either step goes through
 * AbandonOpen, which drops pending changes. Record counts come from the file size, not from the
 * count stored in the header.
 */
#include "data/xbase/file.h"

#include "core/bytes.h"
#include "core/fileutils.h"
#include "core/strutils.h"
#include "core/sysutils.h"
#include "data/xbase/index.h"

#include <dirent.h>

#include <algorithm>

namespace qx {

namespace {

constexpr int cMainHeaderSize = 32;
// In the VII layout descriptors start at byte 68 and take 48 bytes each; in the other dialects
// both numbers are 32.
constexpr int cVIIHeaderSize = 68;
constexpr int cDescriptorSize = 32;
constexpr int cVIIDescriptorSize = 48;
constexpr int cLeadBlockSize = 4096;

// Text up to the first NUL within [at, at + size) of the header.
std::string CStringAt(const TBytes &h, size_t at, size_t size) {
    std::string s;
    for (size_t i = at; i < h.size() && i < at + size && h[i] != 0; ++i)
        s += char(h[i]);
    return s;
}

[[noreturn]] void InvalidFieldDefinition() {
    throw EXBaseError(SInvalidFieldDefinition);
}

} // namespace

TXBaseFile::TXBaseFile() = default;

TXBaseFile::~TXBaseFile() {
    // Closing can throw, and an exception leaving a destructor would end the program.
    try {
        Close();
    } catch (...) {
    }
}

// The extension follows the case of the table's own name: CUSTOMER.DBF looks for CUSTOMER.MDX,
// Customer.dbf for Customer.mdx.
std::string TXBaseFile::CompanionFileName(const std::string &ext) const {
    const std::string name = ExtractFileName(FileName());
    const bool upper = !name.empty() && name == UpperCase(name);
    const std::string candidate =
        ChangeFileExt(FileName(), upper ? UpperCase(ext) : LowerCase(ext));
    if (FileExists(candidate))
        return candidate;
    // On a case-sensitive file system the companion may be spelled differently, so the directory
    // is searched ignoring case. The first match in directory order wins; without one the caller
    // still gets the candidate name.
    const std::string wanted = ExtractFileName(candidate);
    std::string dir = ExtractFilePath(candidate);
    DIR *d = opendir(dir.empty() ? "." : dir.c_str());
    if (!d)
        return candidate;
    std::string found;
    while (dirent *entry = readdir(d)) {
        if (SameText(entry->d_name, wanted) && FileExists(dir + entry->d_name)) {
            found = dir + entry->d_name;
            break;
        }
    }
    closedir(d);
    return found.empty() ? candidate : found;
}

void TXBaseFile::Open() {
    if (Active())
        return;
    OpenStructure();
    CommitOpen();
}

void TXBaseFile::OpenStructure() {
    if (Active())
        return;
    SetPageOffsetByHeader(true);
    TPagedFile::Open();
    // Cleared before ReadStructure, which sets it again when the stored record count is wrong.
    FHeaderUpdate = false;
    try {
        ReadStructure();
        // Needs the memo flag and dialect that ReadStructure found. FoxPro tables keep their
        // version byte and index link byte as they are.
        if (!IsFoxProDialect(DbfVersion())) {
            UpdateVersionMemoBit();
            if (ProductionIndexFlag())
                OpenProductionIndex();
        }
    } catch (...) {
        AbandonOpen();
        throw;
    }
}

void TXBaseFile::CommitOpen() {
    try {
        // The memo file comes first, so that a failure to open it is met before this method
        // touches the table's header.
        OpenMemoFile();
        if (FHeaderUpdate && !IsReadOnly()) {
            int year, month, day;
            DecodeDate(Date(), year, month, day);
            // The year is stored in one byte counted from 1900: 2024 gives 124, and years after
            // 2155 stay at 255.
            Header()[1] = uint8_t(std::clamp(year - 1900, 0, 255));
            Header()[2] = uint8_t(month);
            Header()[3] = uint8_t(day);
            if (HeaderIsOnFile())
                HeaderMatchesFile();
            else
                WriteHeader();
        }
        FHeaderUpdate = false;
        ForgetOpenReads();
    } catch (...) {
        AbandonOpen();
        throw;
    }
}

// Undoes a half-done open. Unlike Close it discards header changes in both the memo and the table
// before closing, so that a failed open does not save them.
void TXBaseFile::AbandonOpen() {
    ForgetOpenReads();
    FHeaderUpdate = false;
    FIndexFiles.clear();
    FMdxFile = nullptr;
    if (FMemoFile) {
        FMemoFile->DiscardHeaderChange();
        FMemoFile.reset();
    }
    FStructureValid = false;
    DiscardHeaderChange();
    TPagedFile::Close();
}

void TXBaseFile::ForgetOpenReads() {
    // Assigning an empty buffer gives the memory back, which clear() would keep. With FLead empty,
    // HeaderIsOnFile answers false.
    FLead = TBytes();
    FHeaderAsRead = TBytes();
}

void TXBaseFile::Close() {
    if (!Active())
        return;
    ForgetOpenReads();
    FHeaderUpdate = false;
    // FMdxFile points at an object owned through FIndexFiles, so the two are reset together.
    FIndexFiles.clear();
    FMdxFile = nullptr;
    if (FMemoFile) {
        FMemoFile->Close();
        FMemoFile.reset();
    }
    TPagedFile::Close();
}

std::vector<std::string> TXBaseFile::OpenFileNames() const {
    std::vector<std::string> names{FileName()};
    if (FMemoFile)
        names.push_back(FMemoFile->FileName());
    for (const std::shared_ptr<TIndexFile> &index : FIndexFiles)
        names.push_back(index->FileName());
    return names;
}

void TXBaseFile::ReadStructure() {
    // FNullFlags points into FFieldDefs and must not outlive its entries. The rest is reset
    // because the same object can be opened again.
    FFieldDefs.Clear();
    FNullFlags = nullptr;
    FHasAutoInc = false;
    FHasMemoFields = false;
    FStructureValid = false;
    FRecordCount = 0;
    FBackLink.clear();
    FLanguageStr.clear();

    ReadLeadBlock();
    // The buffer first holds just the fixed 32 bytes; the real header length is inside them, at
    // byte 8.
    SetHeaderSize(cMainHeaderSize);
    std::copy_n(FLead.begin(), std::min<size_t>(FLead.size(), cMainHeaderSize), Header().begin());
    if (FLead.size() < size_t(cMainHeaderSize))
        throw EXBaseError(SInvalidDbfFile);
    const TXBaseVersion version = DialectOf(Header()[0], Header()[29]);
    if (version == TXBaseVersion::xUnknown)
        throw EXBaseError(SInvalidDbfFile);
    FFieldDefs.DbfVersion = version;

    const int headerLen = U16LEAt(Header(), 8);
    const int recordLen = U16LEAt(Header(), 10);
    if (headerLen == 0)
        throw EXBaseError(SZeroHeaderLength);
    // Besides being invalid, a zero record length would be a division by zero in the record count
    // below.
    if (recordLen == 0)
        throw EXBaseError(SZeroRecordLength);
    if (headerLen < cMainHeaderSize)
        throw EXBaseError(SInvalidDbfFile);
    SetHeaderSize(headerLen);
    // The lead block is enough when it covers the header, or when it already reached the end of
    // the file and a second read could bring no more.
    if (FLead.size() < size_t(cLeadBlockSize) || size_t(headerLen) <= FLead.size())
        std::copy_n(FLead.begin(), std::min(FLead.size(), size_t(headerLen)), Header().begin());
    else
        ReadHeader();
    // Taken before the record count, memo bit, index link and date are changed, so that
    // HeaderIsOnFile can compare the result with the file's bytes.
    FHeaderAsRead = Header();
    SetRecordSize(recordLen);
    FStructureValid = true;

    // Whole records only: 298 bytes with a 97-byte header and 20-byte records give 201 / 20 = 10,
    // and the one byte left over can be the end marker.
    FRecordCount = std::max<int64_t>(0, (FLeadFileSize - headerLen) / recordLen);
    // The first test compares just the low 32 bits; the second catches larger counts, which are
    // stored as UINT32_MAX while FRecordCount keeps the full number.
    if (uint32_t(FRecordCount) != U32LEAt(Header(), 4) || FRecordCount > int64_t(UINT32_MAX)) {
        StoreU32LE(Header().data() + 4, uint32_t(std::min<int64_t>(FRecordCount, UINT32_MAX)));
        FHeaderUpdate = true;
    }

    if (version == TXBaseVersion::xBaseVII) {
        FLanguageStr = CStringAt(Header(), 32, 32);
        FFileCodePage = CodePageOfLanguageName(FLanguageStr);
        FLanguageID = LanguageIdOfCodePage(FFileCodePage);
    } else {
        FLanguageID = Header()[29];
        FFileCodePage = LangId_To_CodePage(FLanguageID);
    }
    FUseCodePage = FFileCodePage;

    size_t terminatorPos = 0;
    ParseDescriptors(headerLen, terminatorPos);
    AssignNullBits();
    // What follows the descriptors is found from the terminator: the back link in Visual FoxPro,
    // the field properties in VII.
    const size_t after = terminatorPos + 1;
    if (version == TXBaseVersion::xVisualFoxPro)
        FBackLink = CStringAt(Header(), after, cBackLinkSize);
    if (version == TXBaseVersion::xBaseVII && after + 16 < size_t(headerLen))
        ParseFieldProperties(after, headerLen);
    for (int i = 0; i < FFieldDefs.Count(); ++i)
        if (FFieldDefs[i].IsMemoLike(version))
            FHasMemoFields = true;
}

// One read that holds the whole header of most tables, and all of a small one; shorter than
// the block only when the file ends there.
void TXBaseFile::ReadLeadBlock() {
    FLeadFileSize = FileSize();
    FLead.resize(size_t(std::clamp<int64_t>(FLeadFileSize, 0, cLeadBlockSize)));
    // Trims the block to the bytes actually read; a negative result from ReadAt counts as none.
    FLead.resize(size_t(std::max<int64_t>(0, ReadAt(0, FLead.data(), int64_t(FLead.size())))));
}

// The file already holds the header to be written, and the end marker after the last record
// (known for a table that the lead block holds to its end).
bool TXBaseFile::HeaderIsOnFile() const {
    // With a 97-byte header and ten 20-byte records the marker is at 297. A marker beyond the lead
    // block cannot be checked, so the answer is then false and the header gets written.
    const int64_t marker = PageOffset(FRecordCount);
    return Header() == FHeaderAsRead && marker >= 0 && marker < int64_t(FLead.size()) &&
           FLead[size_t(marker)] == cEndOfData;
}

// Adds one definition per descriptor and leaves terminatorPos just past the last one, whether a
// terminator or the count limit ended the loop.
void TXBaseFile::ParseDescriptors(int headerLen, size_t &terminatorPos) {
    const TXBaseVersion version = DbfVersion();
    const bool vii = version == TXBaseVersion::xBaseVII;
    const bool fox = IsFoxProDialect(version);
    const size_t start = vii ? cVIIHeaderSize : cMainHeaderSize;
    const size_t size = vii ? cVIIDescriptorSize : cDescriptorSize;
    // An upper limit from the header length: 97 bytes give (97 - 32) / 32 = 2 fields, with one
    // byte for the terminator. Visual FoxPro headers also hold the back link, which must not be
    // read as descriptors.
    int maxCount = vii ? (headerLen - cVIIHeaderSize) / cVIIDescriptorSize
                       : (version == TXBaseVersion::xVisualFoxPro
                              ? (headerLen - cMainHeaderSize - cBackLinkSize) / cDescriptorSize
                              : (headerLen - cMainHeaderSize) / cDescriptorSize);
    if (maxCount < 0)
        maxCount = 0;
    ByteCursor header(Header().data(), Header().size());
    size_t pos = start;
    // Byte 0 of a record is the deletion flag.
    int offset = 1;
    // A terminator right away means a table without fields.
    if (pos < Header().size() && Header()[pos] == cDescriptorTerminator)
        maxCount = 0;
    for (int i = 0; i < maxCount; ++i) {
        if (i >= cMaxFieldCount)
            throw EXBaseError(Format(SInvalidFieldCount, i + 1));
        ByteCursor d;
        if (!header.Sub(pos, size, d))
            InvalidFieldDefinition();
        TXBaseFieldDef &def = FFieldDefs.Add();
        std::string name;
        uint8_t typeChar = 0, length = 0, decimals = 0, flags = 0, autoInc8 = 0;
        uint32_t autoInc = 0;
        if (vii) {
            d.ReadString(32, name);
            d.ReadU8(typeChar);
            d.ReadU8(length);
            d.ReadU8(decimals);
            d.Seek(42);
            d.ReadU32LE(autoInc);
        } else {
            d.ReadString(11, name);
            d.ReadU8(typeChar);
            d.Seek(16);
            d.ReadU8(length);
            d.ReadU8(decimals);
            d.ReadU8(flags);
            d.ReadU8(autoInc8);
        }
        name = name.substr(0, name.find('\0'));
        if (name.empty())
            InvalidFieldDefinition();
        def.FieldName = UpperCase(name);
        int len = length, dec = decimals;
        char type = char(typeChar);
        // FoxPro character fields use the decimals byte as the high byte of the length: decimals 1
        // and length 44 make 1 * 256 + 44 = 300.
        if (fox && (type == 'C' || type == 'c')) {
            len = dec * 256 + len;
            dec = 0;
        }
        def.StoredSize = len;
        def.StoredPrecision = dec;
        def.Offset = offset;
        // Offsets add up the stored lengths, not Size, which ApplyFieldType may normalise. Stored
        // lengths 10 and 8 put the first three fields at 1, 11 and 19.
        offset += len;
        if (!ApplyFieldType(def, type, len, dec, version))
            InvalidFieldDefinition();
        if (version == TXBaseVersion::xVisualFoxPro) {
            def.IsSystemField = (flags & 0x01) != 0;
            def.CanBeNull = (flags & 0x02) != 0;
            if (flags & 0x0C)
                def.AutoInc = autoInc8;
        } else if (vii) {
            def.AutoInc = autoInc;
        }
        if (def.NativeFieldType == '+')
            FHasAutoInc = true;
        def.IsLockField = def.FieldName == "_DBASELOCK";
        pos += size;
        // The last descriptor that fits is not checked for a terminator after it, since the limit
        // ends the loop anyway.
        if (i + 1 < maxCount) {
            if (pos >= Header().size() || Header()[pos] == cDescriptorTerminator)
                break;
        }
    }
    terminatorPos = pos;
}

// Deals out bits of the null flags field in descriptor order; fields that need none keep -1.
void TXBaseFile::AssignNullBits() {
    if (DbfVersion() != TXBaseVersion::xVisualFoxPro)
        return;
    for (int i = 0; i < FFieldDefs.Count(); ++i)
        if (FFieldDefs[i].FieldName == "_NULLFLAGS")
            FNullFlags = &FFieldDefs[i];
    if (!FNullFlags)
        return;
    int bit = 0;
    for (int i = 0; i < FFieldDefs.Count(); ++i) {
        TXBaseFieldDef &def = FFieldDefs[i];
        if (&def == FNullFlags)
            continue;
        // The length bit comes before the null bit of the same field. A nullable V followed by a
        // nullable C gives V bits 0 and 1, and C bit 2; swapping the steps would misread both
        // flags of V.
        if (def.NativeFieldType == 'Q' || def.NativeFieldType == 'V')
            def.VarLengthPosition = bit++;
        if (def.CanBeNull)
            def.NullPosition = bit++;
    }
}

// Reads the VII constraints: a 16-byte block, then 15-byte entries. Offsets count from start, not
// from the beginning of the header. Runs after ParseDescriptors, because it needs the field count
// and each Size.
void TXBaseFile::ParseFieldProperties(size_t start, int headerLen) {
    ByteCursor header(Header().data(), std::min(Header().size(), size_t(headerLen)));
    ByteCursor block;
    if (!header.Sub(start, 16, block))
        return;
    uint16_t count = 0, firstOffset = 0;
    block.ReadU16LE(count);
    block.ReadU16LE(firstOffset);
    for (int i = 0; i < count; ++i) {
        ByteCursor p;
        if (!header.Sub(start + firstOffset + size_t(i) * 15, 15, p))
            return;
        uint16_t fieldNo = 0, dataOffset = 0, dataLength = 0;
        uint8_t kind = 0;
        p.Seek(2);
        p.ReadU16LE(fieldNo);
        p.ReadU8(kind);
        p.Seek(11);
        p.ReadU16LE(dataOffset);
        p.ReadU16LE(dataLength);
        // Field numbers start at 1; an entry naming no existing field is skipped.
        if (fieldNo == 0 || fieldNo > FFieldDefs.Count())
            continue;
        TXBaseFieldDef &def = FFieldDefs[fieldNo - 1];
        if (kind == 1) {
            def.Required = true;
            continue;
        }
        if (kind < 2 || kind > 4)
            continue;
        TBytes *target = kind == 2 ? &def.MinBuf : kind == 3 ? &def.MaxBuf : &def.DefaultBuf;
        // The buffer has exactly Size bytes: with Size 8, four bytes of data are followed by four
        // zeros, and longer data is cut.
        target->assign(size_t(std::max(def.Size, 0)), 0);
        ByteCursor data;
        size_t n = std::min<size_t>(dataLength, target->size());
        if (header.Sub(start + dataOffset, n, data))
            data.ReadBytes(target->data(), n);
        (kind == 2 ? def.HasMin : kind == 3 ? def.HasMax : def.HasDefault) = true;
    }
}

void TXBaseFile::OpenMemoFile() {
    if (!FHasMemoFields)
        return;
    const TXBaseVersion version = DbfVersion();
    const bool fox = IsFoxProDialect(version);
    const bool memory =
        Mode() == TPagedFileMode::pfMemoryCreate || Mode() == TPagedFileMode::pfMemoryOpen;
    const std::string memoName = memory ? std::string() : CompanionFileName(fox ? ".fpt" : ".dbt");
    // In-memory tables have no companion file, and a read-only table still opens when its memo
    // file is missing.
    if (memory || (IsReadOnly() && !FileExists(memoName))) {
        FMemoFile = std::make_unique<TNullMemoFile>(version);
        return;
    }
    if (fox)
        FMemoFile = std::make_unique<TFoxProMemoFile>(version);
    else
        FMemoFile = std::make_unique<TDbaseMemoFile>(version);
    FMemoFile->SetFileName(memoName);
    FMemoFile->SetMode(Mode());
    FMemoFile->Open();
}

// Bit 7 of a dBase version byte says whether the table has memo fields. A dBase IV byte
// moves between 0x03 and 0x8B so that the dialect read back stays the same.
void TXBaseFile::UpdateVersionMemoBit() {
    uint8_t &v = Header()[0];
    // Setting bit 7 alone would turn 0x03 into 0x83, and clearing it would turn 0x8B into 0x0B, so
    // this pair is swapped as whole bytes.
    if (DbfVersion() == TXBaseVersion::xBaseIV && Header()[29] == 0 && (v == 0x03 || v == 0x8B))
        v = FHasMemoFields ? 0x8B : 0x03;
    else
        v = FHasMemoFields ? uint8_t(v | 0x80) : uint8_t(v & 0x7F);
    // Set even when the byte stays the same, so a writable open of a dBase table reaches the date
    // stamp in CommitOpen, where HeaderIsOnFile decides about the write.
    FHeaderUpdate = true;
}

void TXBaseFile::OpenProductionIndex() {
    const std::string mdxName = CompanionFileName(".mdx");
    if (FileExists(mdxName)) {
        if (OpenIndexFile) {
            std::shared_ptr<TIndexFile> index = OpenIndexFile(*this, mdxName);
            if (index) {
                // The plain pointer is taken before the move empties index; FIndexFiles keeps the
                // object alive.
                FMdxFile = index.get();
                FIndexFiles.push_back(std::move(index));
            }
        }
        return;
    }
    // Without a handler the link to the missing index is removed. A handler can set this to false
    // to keep it; a removal reaches the file in CommitOpen.
    bool removeLink = true;
    if (OnIndexMissing)
        OnIndexMissing(removeLink);
    if (removeLink) {
        Header()[28] = 0;
        FHeaderUpdate = true;
    }
}

// Other processes may append records meanwhile, so the header is updated under the header
// lock (shared modes; exclusive openers keep other writers out) from what the file holds then.
void TXBaseFile::FlushHeader() {
    if (!FStructureValid || IsReadOnly())
        return;
    const bool shared = IsSharedAccess();
    if (shared)
        LockHeader(true);
    // The header lock must also be released when the write throws, or it would stay held.
    try {
        WriteMainHeaderAndEndMarker();
    } catch (...) {
        if (shared)
            UnlockHeader();
        throw;
    }
    if (shared)
        UnlockHeader();
}

// Only the main header's bytes that differ from the file's are written: its version byte,
// date and index link, and the record count of the file's current size. The end marker is
// written only where the file ends right after the last whole record, never over a record
// someone else is writing. A file whose lengths no longer match the table's is left alone.
void TXBaseFile::WriteMainHeaderAndEndMarker() {
    const int64_t size = FileSize();
    TBytes onFile(cMainHeaderSize, 0);
    if (size < cMainHeaderSize || ReadAt(0, onFile.data(), cMainHeaderSize) != cMainHeaderSize)
        return;
    if (U16LEAt(onFile, 8) != HeaderSize() || U16LEAt(onFile, 10) != RecordSize())
        return;
    FRecordCount = std::max<int64_t>(0, (size - HeaderSize()) / RecordSize());
    const uint32_t count = uint32_t(std::min<int64_t>(FRecordCount, UINT32_MAX));
    // Starts from the file's current bytes, so that those not set here keep what others wrote; the
    // header in memory then takes over the result.
    TBytes wanted = onFile;
    std::copy_n(Header().begin(), 4, wanted.begin());
    StoreU32LE(wanted.data() + 4, count);
    wanted[28] = Header()[28];
    std::copy(wanted.begin(), wanted.end(), Header().begin());
    // Narrows the write to the span between the first and last difference: a count going from 10
    // to 11 alone changes byte 4, so one byte is written.
    size_t first = 0, last = wanted.size();
    while (first < last && wanted[first] == onFile[first])
        ++first;
    while (last > first && wanted[last - 1] == onFile[last - 1])
        --last;
    if (first < last)
        WriteAt(int64_t(first), wanted.data() + first, int64_t(last - first));
    // With a 97-byte header and ten 20-byte records this holds at size 297. At 298 a byte already
    // follows the last record and nothing is added.
    if (size == PageOffset(FRecordCount)) {
        const uint8_t marker = cEndOfData;
        WriteAt(size, &marker, 1);
    }
}

// A record that is only partly appended is not counted yet. Before a structure has been read the
// last known count is returned.
int64_t TXBaseFile::RefreshRecordCount() {
    if (FStructureValid && RecordSize() > 0)
        FRecordCount = std::max<int64_t>(0, (FileSize() - HeaderSize()) / RecordSize());
    return FRecordCount;
}

bool TXBaseFile::ReadRecordBuffer(int64_t recNo, TBytes &buffer) {
    if (recNo < 1 || RecordSize() <= 0)
        return false;
    buffer.resize(size_t(RecordSize()));
    // Record numbers start at 1, pages at 0. A short read, as past the end of the file, gives
    // false, and the buffer may then have been changed.
    return ReadRecord(recNo - 1, buffer.data()) == RecordSize();
}

TFieldDecodeContext TXBaseFile::DecodeContext(TDateTimeHandling handling) const {
    TFieldDecodeContext context;
    context.Version = DbfVersion();
    // Points into FFieldDefs, so a context must not be kept across another ReadStructure.
    context.NullFlags = FNullFlags;
    context.DateTimeHandling = handling;
    return context;
}

bool TXBaseFile::GetFieldData(int index, std::span<const uint8_t> record, TFieldType asType,
                              TVariant *value, TDateTimeHandling handling) const {
    const TXBaseFieldDef &def = FFieldDefs.Items(index);
    return DecodeField(def, record, asType, DecodeContext(handling), value);
}

TXBaseExprField TXBaseFile::ExprField(int index) const {
    const TXBaseFieldDef &def = FFieldDefs.Items(index);
    TXBaseExprField field;
    field.Name = def.FieldName;
    field.FieldType = def.FieldType;
    field.Offset = def.Offset;
    // The stored length, because an expression field describes the bytes in the record, not the
    // normalised value.
    field.Size = def.StoredSize;
    return field;
}

TVariant TXBaseFile::ExprFieldValue(int index, std::span<const uint8_t> record) const {
    TVariant value;
    const TXBaseFieldDef &def = FFieldDefs.Items(index);
    // Without a value the result is a fresh empty variant, whatever the decoding left in value.
    if (!DecodeField(def, record, def.FieldType, DecodeContext(TDateTimeHandling::dtBDETimeStamp),
                     &value))
        return TVariant();
    return value;
}

} // namespace qx
