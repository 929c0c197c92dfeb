// TXBaseTable: the dataset over one dBase table (.dbf with its .dbt/.fpt memo file and
// production .mdx index), walked in physical order or in the key order of an index tag.
#pragma once

#include "core/codepage.h"
#include "core/fileutils.h"
#include "core/set.h"
#include "data/dataset/dataset.h"
#include "data/xbase/common.h"
#include "data/xbase/cursor.h"
#include "data/xbase/file.h"
#include "data/xbase/index.h"
#include "data/xbase/memo.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qx {

class TXBaseParser;

enum class TXBaseOpenMode { omNormal, omAutoCreate, omTemporary };
enum class TXBaseTranslationMode { tmNoneAvailable, tmNoneNeeded, tmSimple, tmAdvanced };
enum class TDbfLanguageAction { laReadOnly, laForceOEM, laForceANSI, laDefault };
// TIndexOption, TIndexOptions and TXBaseIndexDef (the published index definitions) are
// declared with the index files in index.h.
// Process-wide settings of the engine, created by the first table.
struct TXBaseGlobals {
    int DefaultOpenCodePage;   // for tables whose code page is unknown: the host ANSI code page
    int DefaultCreateCodePage; // for created tables
    bool CurrencyAsBCD = true; // Y fields as ftBCD (else ftCurrency)
    std::string UserName;      // written into lock fields
    static TXBaseGlobals &Instance();
};

class TXBaseTable : public TDataSet {
public:
    explicit TXBaseTable(TComponent *owner = nullptr);
    ~TXBaseTable() override;
    std::string ClassName() const override { return "TXBaseTable"; }

    // A value with a directory part also sets FilePath (backslashes are path delimiters).
    const std::string &TableName() const { return FTableName; }
    void SetTableName(const std::string &value);
    // Relative paths resolve against the directory of the running executable.
    const std::string &FilePath() const { return FRelativePath; }
    void SetFilePath(const std::string &value); // fails on an open table
    const std::string &FilePathFull() const { return FAbsolutePath; }
    std::string PhysicalTableName() const { return FAbsolutePath + FTableName; }
    // The table file as it was given (FilePath + TableName); names the table in errors.
    std::string GivenTableName() const { return FRelativePath + FTableName; }

    // Tables are never created here: every mode opens an existing file.
    TXBaseOpenMode OpenMode() const { return FOpenMode; }
    void SetOpenMode(TXBaseOpenMode value) { FOpenMode = value; }
    bool ReadOnly() const { return FReadOnly; }
    void SetReadOnly(bool value);
    bool Exclusive() const { return FExclusive; }
    void SetExclusive(bool value);
    bool ShowDeleted() const { return FShowDeleted; }
    void SetShowDeleted(bool value); // refreshes an open table
    TDateTimeHandling DateTimeHandling() const { return FDateTimeHandling; }
    void SetDateTimeHandling(TDateTimeHandling value) { FDateTimeHandling = value; }
    // Empty: physical order. A tag name of the production index or an index file name.
    const std::string &IndexName() const { return FIndexName; }
    void SetIndexName(const std::string &value);

    int TableLevel() const { return FTableLevel; }
    const std::string &BackLink() const { return FBackLink; }
    uint8_t LanguageID() const { return FLanguageID; }
    // The code page table text is stored in (the host ANSI code page when the file says none).
    int CodePage() const { return FUseCodePage; }
    TXBaseTranslationMode TranslationMode() const { return FTranslationMode; }
    const std::vector<TXBaseIndexDef> &IndexDefs() const { return FIndexDefs; }
    const std::vector<TXBaseIndexDef> &Indexes() const { return FIndexDefs; }
    // Open state.
    TXBaseFile *DbfFile() const { return FDbfFile.get(); }
    int64_t PhysicalRecNo() const;
    bool IsDeleted() const; // the current record carries the deletion flag

    std::function<std::string(TXBaseTable &, const std::string &source, bool toOem)> OnTranslate;
    std::function<void(TXBaseTable &, TDbfLanguageAction &action)> OnLanguageWarning;
    std::function<void(TXBaseTable &, bool &removeLink)> OnIndexMissing;
    std::function<void(TXBaseTable &, TLocaleError error, TLocaleSolution &solution)> OnLocaleError;

    bool GetFieldData(const TField &field, TVariant *value) override;
    bool GetFieldText(const TField &field, std::string &text) override;
    TFieldScalarResult GetFieldScalar(const TField &field, TFieldScalar &value) override;
    std::shared_ptr<TStream> CreateBlobStream(const TField &field, TBlobStreamMode mode) override;
    std::string Translate(const std::string &source, bool toOem) final;
    void TranslateText(std::string &text, bool toOem) final;
    // ASCII text that reads as is, found in one pass, is well-formed UTF-8 as it stands.
    bool TranslateTextToHost(std::string &text) final;

protected:
    void InternalInitFieldDefs() override;
    void InternalOpen() override;
    void InternalClose() override;
    bool IsCursorOpen() const override { return FCursor != nullptr; }
    void InternalFirst() override;
    void InternalLast() override;
    void InternalSetToRecord(const TRecordBuffer &buffer) override;
    TGetResult GetRecord(TRecordBuffer &buffer, TGetMode mode, bool doCheck) override;
    int64_t GetRecNo() override;
    int64_t GetRecordCount() override;
    bool GetCanModify() override;
    void FilterChanged() override;

private:
    TPagedFileMode FileMode() const;
    void OpenTableFile();
    std::unique_ptr<TXBaseFile> OpenNewTableFile();
    // A read-only table keeps its file open after a close and takes it back at the next open
    // while nothing on disk changed: a report reopens a detail table for every master record.
    std::unique_ptr<TXBaseFile> TakeKeptFile();
    bool KeptFileIsCurrent() const;
    void KeepOrClose(std::unique_ptr<TXBaseFile> file);
    void DropKeptFile();
    void PublishFieldDefs(TXBaseFile &file);
    bool FieldDefsArePublished(const TXBaseFieldDefs &defs);
    void DetermineTranslationMode();
    // No conversion would change text: no handler, and none needed or ASCII that reads as is.
    bool ReadsAsIs(std::string_view text, bool toOem) {
        if (OnTranslate)
            return false;
        if (FTranslationMode == TXBaseTranslationMode::tmNoneNeeded)
            return true;
        return !toOem && IsAsciiText(text) && AsciiReadsAsIs();
    }
    bool AsciiReadsAsIs() { return FAsciiReadsAsIs ? *FAsciiReadsAsIs : FindOutAsciiReadsAsIs(); }
    bool FindOutAsciiReadsAsIs();
    void CompileFilter();
    void SelectIndex();
    std::shared_ptr<TIndexFile> OpenIndex(TXBaseFile &file, const std::string &fileName);
    bool AcceptRecord(const TBytes &record);
    void DropReadAhead();
    const TXBaseFieldDef &DescriptorOf(const TField &field) const;
    [[noreturn]] void FieldNotFound(const TField &field) const;
    TFieldDecodeContext DecodeContext() const;

    std::string FTableName;
    std::string FRelativePath;
    std::string FAbsolutePath;
    TXBaseOpenMode FOpenMode = TXBaseOpenMode::omNormal;
    bool FReadOnly = false;
    bool FExclusive = false;
    bool FShowDeleted = false;
    TDateTimeHandling FDateTimeHandling = TDateTimeHandling::dtBDETimeStamp;
    std::string FIndexName;
    int FTableLevel = 4;
    std::string FBackLink;
    uint8_t FLanguageID = 0;
    int FUseCodePage = 0;
    TXBaseTranslationMode FTranslationMode = TXBaseTranslationMode::tmNoneNeeded;
    // Whether ASCII text of the use code page is the same in the host's; found out when
    // first needed.
    std::optional<bool> FAsciiReadsAsIs;
    std::vector<TXBaseIndexDef> FIndexDefs;

    std::unique_ptr<TXBaseFile> FDbfFile;
    std::unique_ptr<TXBaseCursor> FCursor;
    std::unique_ptr<TXBaseParser> FFilterParser;
    // Field definition index -> its descriptor in the open table file.
    std::vector<const TXBaseFieldDef *> FDescriptorOfDef;
    std::vector<std::shared_ptr<TXBaseBlobStream>> FBlobStreams;
    std::shared_ptr<TIndexFile> FIndexFile; // a single-key index file selected by IndexName
    std::unique_ptr<TXBaseFile> FKeptFile;
    // The files' stamps when the open file was first opened.
    std::vector<std::pair<std::string, TFileStamp>> FOpenStamps;
    // An open that raised an index event keeps no file, so that the next open raises it again.
    bool FOpenRaisedEvents = false;
};

} // namespace qx
