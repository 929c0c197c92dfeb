// A dBase table file (.dbf): its header and field descriptors, its records, and the memo
// file and production index that belong to it.
#pragma once

#include "data/xbase/common.h"
#include "data/xbase/fields.h"
#include "data/xbase/memo.h"
#include "data/xbase/pagedfile.h"
#include "data/xbase/parser.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace qx {

class TIndexFile;

constexpr uint8_t cDeletedFlag = '*';
constexpr uint8_t cEndOfData = 0x1A;
constexpr uint8_t cDescriptorTerminator = 0x0D;
constexpr int cBackLinkSize = 263;
constexpr int cMaxFieldCount = 4095;

// Also the field source of the expressions (filters, index keys) over its records.
class TXBaseFile : public TPagedFile, public TXBaseExprSource {
public:
    TXBaseFile();
    ~TXBaseFile() override;

    // OpenStructure, then CommitOpen.
    void Open() override;
    // Opens the file in Mode, reads the structure and opens the production index; writes
    // nothing. A header or record length of 0 is an error.
    void OpenStructure();
    // Opens the memo file (creating it when missing, in the writing modes), then brings the
    // header up to date (date, memo bit, record count, index link, end marker) where the mode
    // allows it. An open that fails before this step has written nothing.
    void CommitOpen();
    // Closes the index files and the memo file and writes a header still marked changed.
    void Close() override;

    TXBaseVersion DbfVersion() const { return FFieldDefs.DbfVersion; }
    int TableLevel() const { return TableLevelOf(DbfVersion()); }
    uint8_t VersionByte() const { return Header().empty() ? 0 : Header()[0]; }
    TXBaseFieldDefs &FieldDefs() { return FFieldDefs; }
    const TXBaseFieldDefs &FieldDefs() const { return FFieldDefs; }
    int FieldCount() const { return FFieldDefs.Count(); }
    const TXBaseFieldDef *NullFlagsField() const { return FNullFlags; }
    bool HasAutoIncField() const { return FHasAutoInc; }
    bool HasMemoFields() const { return FHasMemoFields; }

    // Record count derived from the file size when the table opened (or last refreshed).
    int64_t RecordCount() const { return FRecordCount; }
    // Recomputes the record count from the current file size (records appended elsewhere).
    int64_t RefreshRecordCount();
    // Reads record recNo (1-based) into buffer (RecordSize bytes); false unless whole.
    bool ReadRecordBuffer(int64_t recNo, TBytes &buffer);

    uint8_t LanguageID() const { return FLanguageID; }
    const std::string &LanguageStr() const { return FLanguageStr; } // dBase VII driver name
    int FileCodePage() const { return FFileCodePage; }              // 0 when unknown
    int UseCodePage() const { return FUseCodePage; }
    void SetUseCodePage(int value) { FUseCodePage = value; }
    const std::string &BackLink() const { return FBackLink; }
    // Header offset 28.
    bool ProductionIndexFlag() const { return Header().size() > 28 && Header()[28] != 0; }

    TMemoFile *MemoFile() const { return FMemoFile.get(); }
    // The table file and the memo and index files this open reads.
    std::vector<std::string> OpenFileNames() const;
    size_t OpenFileCount() const { return 1 + (FMemoFile ? 1 : 0) + FIndexFiles.size(); }
    const std::vector<std::shared_ptr<TIndexFile>> &IndexFiles() const { return FIndexFiles; }
    TIndexFile *MdxFile() const { return FMdxFile; }

    // Decoding context for this table's records.
    TFieldDecodeContext DecodeContext(TDateTimeHandling handling) const;
    // Decodes field `index` of record (see DecodeField).
    bool GetFieldData(int index, std::span<const uint8_t> record, TFieldType asType,
                      TVariant *value,
                      TDateTimeHandling handling = TDateTimeHandling::dtBDETimeStamp) const;

    // Asked when the header says there is a production index but its file is missing; the
    // flag (default true) removes the link from the header.
    std::function<void(bool &removeLink)> OnIndexMissing;
    // Opens the production index file found beside the table (set by the cursor that owns
    // this file; when unset, production indexes are not opened).
    std::function<std::shared_ptr<TIndexFile>(TXBaseFile &file, const std::string &fileName)>
        OpenIndexFile;

    // The memo or index file beside the table with the given extension, as the table names it
    // (upper case when the table file name is); on a case-sensitive file system an existing
    // file whose name differs only in letter case is taken instead.
    std::string CompanionFileName(const std::string &ext) const;

    int ExprFieldCount() const override { return FieldCount(); }
    TXBaseExprField ExprField(int index) const override;
    int ExprRecordSize() const override { return RecordSize(); }
    int ExprCodePage() const override { return FUseCodePage; }
    TVariant ExprFieldValue(int index, std::span<const uint8_t> record) const override;

protected:
    void FlushHeader() override;

private:
    void ReadStructure();
    void ReadLeadBlock();
    bool HeaderIsOnFile() const;
    void ParseDescriptors(int headerLen, size_t &terminatorPos);
    void ParseFieldProperties(size_t start, int headerLen);
    void AssignNullBits();
    void OpenMemoFile();
    void OpenProductionIndex();
    void UpdateVersionMemoBit();
    void AbandonOpen();
    void ForgetOpenReads();
    void WriteMainHeaderAndEndMarker();

    TXBaseFieldDefs FFieldDefs;
    const TXBaseFieldDef *FNullFlags = nullptr;
    bool FHasAutoInc = false;
    bool FHasMemoFields = false;
    bool FStructureValid = false;
    bool FHeaderUpdate = false; // the open found header bytes to bring up to date
    int64_t FRecordCount = 0;
    uint8_t FLanguageID = 0;
    std::string FLanguageStr;
    int FFileCodePage = 0;
    int FUseCodePage = 0;
    std::string FBackLink;
    // While opening: the first bytes of the file, and the header as the file held it.
    TBytes FLead;
    int64_t FLeadFileSize = 0; // the file size just before the lead block was read
    TBytes FHeaderAsRead;
    std::unique_ptr<TMemoFile> FMemoFile;
    std::vector<std::shared_ptr<TIndexFile>> FIndexFiles;
    TIndexFile *FMdxFile = nullptr;
};

} // namespace qx
