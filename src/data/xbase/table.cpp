/*
 * Presents a dBase file as a dataset. Opening takes over a kept file or opens a new one, publishes
 * its field definitions, settles the code page, compiles the filter and picks a cursor; later
 * steps use what earlier ones set. Reading moves FCursor, loads the record and tests it, and the
 * field getters decode the active buffer through FDescriptorOfDef, whose pointers lead into the
 * open file's definitions. Closing lets go of everything that refers to the file first, then
 * closes it or, if read-only, may keep it open for the next open, guarded by FOpenStamps.
 */
#include "data/xbase/table.h"

#include "core/codepage.h"
#include "core/fileutils.h"
#include "core/strutils.h"
#include "data/xbase/index_cursor.h"
#include "data/xbase/parser.h"

#include <algorithm>

namespace qx {

namespace {

constexpr int64_t cTranslateChunk = 512;

// A letter and a colon are enough, whatever follows them, as is a leading path delimiter; an empty
// path counts as relative.
bool IsFullPath(const std::string &path) {
    if (path.size() >= 2 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':')
        return true;
    return !path.empty() && path[0] == PathDelim;
}

// Whether every ASCII byte of the code page reads as itself in the host code page. ASCII bytes
// never start or continue a multi-byte character in the code pages the host converts, so ASCII
// text then needs no conversion at all.
bool AsciiReadsAsIsIn(int codePage) {
    // The last answer is remembered per thread, so repeated questions about one code page convert
    // the 128 bytes once and need no lock. Code page 0 matches the starting state and answers
    // false without a conversion.
    thread_local int lastCodePage = 0;
    thread_local bool lastResult = false;
    if (codePage == lastCodePage)
        return lastResult;
    std::string ascii(0x80, '\0');
    for (int b = 0; b < 0x80; ++b)
        ascii[size_t(b)] = char(b);
    lastCodePage = codePage;
    lastResult = ConvertCodePage(codePage, GetACP(), ascii) == ascii;
    return lastResult;
}

// CurrencyAsBCD is read at each call, so switching it between two opens makes
// FieldDefsArePublished see another type and the list is built anew.
TFieldType PublishedType(const TXBaseFieldDef &def) {
    if (def.FieldType == TFieldType::ftBCD && !TXBaseGlobals::Instance().CurrencyAsBCD)
        return TFieldType::ftCurrency;
    return def.FieldType;
}

// Only string and byte types carry a size; an N field of length 10 is published with size 0.
int PublishedSize(const TXBaseFieldDef &def, TFieldType type) {
    const bool sized = type == TFieldType::ftString || type == TFieldType::ftBytes ||
                       type == TFieldType::ftVarBytes;
    return sized ? def.Size : 0;
}

// The engine's errors from opening a table name the table, as it was given, in front of the
// engine's own text; the report run that meets them cannot tell which table failed.
template <typename F> void NamingTheTable(const std::string &table, F &&open) {
    // The write error has its own handler, placed first, so that it keeps its type when rethrown;
    // exceptions of unrelated types pass through without the table name.
    try {
        open();
    } catch (const EXBaseWriteError &e) {
        throw EXBaseWriteError(table + ": " + e.what());
    } catch (const EXBaseError &e) {
        throw EXBaseError(table + ": " + e.what());
    }
}

} // namespace

TXBaseGlobals &TXBaseGlobals::Instance() {
    static TXBaseGlobals globals{GetACP(), GetACP(), true, XBaseUserName()};
    return globals;
}

TXBaseTable::TXBaseTable(TComponent *owner) : TDataSet(owner) {
    // Makes the globals complete before this constructor ends, so they outlive even a table with
    // static storage.
    TXBaseGlobals::Instance();
    SetFilePath("");
}

TXBaseTable::~TXBaseTable() {
    // Close may move the file into FKeptFile by way of InternalClose, so the kept file is dropped
    // after it. An exception leaving a destructor would end the program, hence the catch.
    try {
        Close();
        DropKeptFile();
    } catch (...) {
    }
}

// A directory in the name replaces the file path: "data/a.dbf" gives the path "data/" and the name
// "a.dbf". A bare name leaves the path as it was.
void TXBaseTable::SetTableName(const std::string &value) {
    const std::string name = NormalizePathDelimiters(value);
    const std::string dir = ExtractFilePath(name);
    if (!dir.empty())
        SetFilePath(dir);
    FTableName = ExtractFileName(name);
}

// A relative path is resolved against the directory of the executable, not the current directory;
// an empty one therefore means the executable's directory itself.
void TXBaseTable::SetFilePath(const std::string &value) {
    CheckInactive();
    std::string path = NormalizePathDelimiters(value);
    FRelativePath = path.empty() ? path : IncludeTrailingPathDelimiter(path);
    if (IsFullPath(path))
        FAbsolutePath = FRelativePath;
    else
        FAbsolutePath =
            IncludeTrailingPathDelimiter(ExpandFileName(ExecutableDir() + FRelativePath));
}

void TXBaseTable::SetReadOnly(bool value) {
    CheckInactive();
    FReadOnly = value;
}

void TXBaseTable::SetExclusive(bool value) {
    CheckInactive();
    FExclusive = value;
}

void TXBaseTable::SetShowDeleted(bool value) {
    if (FShowDeleted == value)
        return;
    FShowDeleted = value;
    if (Active())
        Refresh();
}

// On an open table the name may read empty afterwards, because SelectIndex clears one it cannot
// use. On a closed table it is only stored and tried at the next open.
void TXBaseTable::SetIndexName(const std::string &value) {
    FIndexName = value;
    if (Active()) {
        SelectIndex();
        First();
    }
}

// Read-only wins when both properties are set.
TPagedFileMode TXBaseTable::FileMode() const {
    if (FReadOnly)
        return TPagedFileMode::pfReadOnly;
    return FExclusive ? TPagedFileMode::pfExclusiveOpen : TPagedFileMode::pfReadWriteOpen;
}

void TXBaseTable::PublishFieldDefs(TXBaseFile &file) {
    TXBaseFieldDefs &defs = file.FieldDefs();
    // Entry k will belong to the field with number k + 1, which DescriptorOf relies on. The
    // pointers lead into the file's own list and are valid only as long as that list is.
    FDescriptorOfDef.clear();
    // A table opened again publishes what it published last time; that list stays.
    if (FieldDefsArePublished(defs)) {
        for (int i = 0; i < defs.Count(); ++i)
            if (!defs[i].IsSystemField)
                FDescriptorOfDef.push_back(&defs[i]);
        FieldDefs().SetUpdated(true);
        return;
    }
    FieldDefs().Clear();
    for (int i = 0; i < defs.Count(); ++i) {
        TXBaseFieldDef &def = defs[i];
        const std::string original = def.FieldName;
        // Of three fields called NAME the second becomes NAME2 and the third, finding that taken,
        // NAME3. The second test also catches earlier system fields, which are missing from the
        // published list. The new name is written into the file's definition too, as def is a
        // reference.
        for (int n = 2; FieldDefs().IndexOf(def.FieldName) >= 0 || defs.IndexOf(def.FieldName) < i;
             ++n)
            def.FieldName = original + IntToStr(n);
        const TFieldType type = PublishedType(def);
        TFieldDef &fieldDef = FieldDefs().Add(def.FieldName, type, PublishedSize(def, type), false);
        fieldDef.SetPrecision(def.Precision);
        // System fields end up in neither list, so that a position in FieldDefs() and in
        // FDescriptorOfDef means the same column.
        if (def.IsSystemField) {
            FieldDefs().Delete(FieldDefs().Count() - 1);
            continue;
        }
        FDescriptorOfDef.push_back(&def);
    }
    FieldDefs().SetUpdated(true);
}

// Publishing changes nothing when no name needs a number appended (the names differ) and
// every definition already stands as it would be published.
bool TXBaseTable::FieldDefsArePublished(const TXBaseFieldDefs &defs) {
    const TFieldDefs &published = FieldDefs();
    int next = 0;
    for (int i = 0; i < defs.Count(); ++i) {
        const TXBaseFieldDef &def = defs[i];
        // Compared before system fields are skipped, because their names too can force a later
        // field to be renamed.
        for (int j = 0; j < i; ++j)
            if (SameText(defs[j].FieldName, def.FieldName))
                return false;
        if (def.IsSystemField)
            continue;
        if (next >= published.Count())
            return false;
        const TFieldDef &fieldDef = published[next];
        const TFieldType type = PublishedType(def);
        // The field number is checked as well, since DescriptorOf finds the definition by it.
        if (fieldDef.Name() != def.FieldName || fieldDef.DataType() != type ||
            fieldDef.Size() != PublishedSize(def, type) || fieldDef.Precision() != def.Precision ||
            fieldDef.Required() || fieldDef.FieldNo() != next + 1)
            return false;
        ++next;
    }
    // Published definitions left over mean that the earlier table had more fields.
    return next == published.Count();
}

void TXBaseTable::InternalInitFieldDefs() {
    // Definitions can be asked for while the table is closed; a temporary read-only file then
    // supplies them.
    if (FDbfFile && FDbfFile->Active()) {
        PublishFieldDefs(*FDbfFile);
        return;
    }
    TXBaseFile file;
    file.SetFileName(PhysicalTableName());
    file.SetMode(TPagedFileMode::pfReadOnly);
    NamingTheTable(GivenTableName(), [&] { file.Open(); });
    PublishFieldDefs(file);
    FDescriptorOfDef.clear(); // they belong to the file closed here
    file.Close();
}

void TXBaseTable::InternalOpen() {
    NamingTheTable(GivenTableName(), [this] { OpenTableFile(); });
}

// Everything that can fail runs before the file's open is committed, so that a failed open
// writes nothing.
void TXBaseTable::OpenTableFile() {
    // Lets go of a file that a failed open may have left here, before the same name is opened
    // again.
    FDbfFile.reset();
    std::unique_ptr<TXBaseFile> kept = TakeKeptFile();
    const bool reused = kept != nullptr;
    FDbfFile = reused ? std::move(kept) : OpenNewTableFile();

    FTableLevel = FDbfFile->TableLevel();
    FBackLink = FDbfFile->BackLink();
    FLanguageID = FDbfFile->LanguageID();

    PublishFieldDefs(*FDbfFile);
    FIndexDefs.clear();
    if (TIndexFile *mdx = FDbfFile->MdxFile())
        FIndexDefs = IndexDefsOf(*mdx);
    // The fields are created from the definitions just published, and the stream slots are counted
    // from the fields, which fixes this order.
    CreateFields();
    FBlobStreams.assign(size_t(FieldCount()), nullptr);

    // Hands the code page to the file before the filter parser and the cursor are built on that
    // file.
    DetermineTranslationMode();
    CompileFilter();
    SelectIndex();
    InternalFirst();
    // A reused file still has its stamps from the first open. Adding those of its memo or index
    // file again would make FOpenStamps longer than the count of open files, and KeptFileIsCurrent
    // would refuse the file next time.
    if (reused)
        return;
    FDbfFile->CommitOpen();
    for (const std::string &name : FDbfFile->OpenFileNames()) {
        TFileStamp stamp;
        // The table file itself was stamped before it was read. A file whose stamp cannot be taken
        // leaves the list short, and KeepOrClose then closes the table instead of keeping it.
        if (name != FDbfFile->FileName() && FileStampOf(name, stamp))
            FOpenStamps.emplace_back(name, stamp);
    }
}

std::unique_ptr<TXBaseFile> TXBaseTable::OpenNewTableFile() {
    FOpenStamps.clear();
    FOpenRaisedEvents = false;
    auto file = std::make_unique<TXBaseFile>();
    file->SetFileName(PhysicalTableName());
    file->SetMode(FileMode());
    file->SetAutoCreate(false);
    // The flag is set with or without a handler; a file opened this way is not kept, so the next
    // open raises the event again.
    file->OnIndexMissing = [this](bool &removeLink) {
        FOpenRaisedEvents = true;
        if (OnIndexMissing)
            OnIndexMissing(*this, removeLink);
    };
    file->OpenIndexFile = [this](TXBaseFile &owner, const std::string &fileName) {
        return OpenIndex(owner, fileName);
    };
    // Stamped before reading, so that a change while the file opens shows at the next open.
    TFileStamp stamp;
    // This has to be the first entry, as KeptFileIsCurrent compares front() with the file name.
    if (FileStampOf(file->FileName(), stamp))
        FOpenStamps.emplace_back(file->FileName(), stamp);
    file->OpenStructure();
    return file;
}

// Passes ownership to the caller and leaves FKeptFile empty; nullptr means that a new file must be
// opened.
std::unique_ptr<TXBaseFile> TXBaseTable::TakeKeptFile() {
    if (!FKeptFile)
        return nullptr;
    if (!KeptFileIsCurrent()) {
        DropKeptFile();
        return nullptr;
    }
    try {
        FKeptFile->CheckStillShareable();
        if (TMemoFile *memo = FKeptFile->MemoFile())
            memo->CheckStillShareable();
    } catch (...) {
        // The error goes on to the caller, so the open fails here and does not fall back to a new
        // file.
        DropKeptFile();
        throw;
    }
    return std::move(FKeptFile);
}

// Needs a kept file, which TakeKeptFile has checked. Name, mode, number of open files and every
// stamp must agree; a table with a memo file, for example, needs two matching stamps.
bool TXBaseTable::KeptFileIsCurrent() const {
    if (!FKeptFile->Active() || FKeptFile->FileName() != PhysicalTableName() ||
        FKeptFile->Mode() != FileMode() || FOpenStamps.empty() ||
        FOpenStamps.front().first != FKeptFile->FileName())
        return false;
    if (FKeptFile->OpenFileCount() != FOpenStamps.size())
        return false;
    for (const auto &[name, stamp] : FOpenStamps) {
        TFileStamp now;
        // A file that has vanished counts as changed.
        if (!FileStampOf(name, now) || !(now == stamp))
            return false;
    }
    return true;
}

// Only a read-only file is kept, and only if its open raised no event and every open file has a
// stamp; otherwise a later open could miss a question to the user code or a change on disk.
void TXBaseTable::KeepOrClose(std::unique_ptr<TXBaseFile> file) {
    DropKeptFile();
    if (file->Active() && file->Mode() == TPagedFileMode::pfReadOnly && !FOpenRaisedEvents &&
        file->OpenFileCount() == FOpenStamps.size()) {
        FKeptFile = std::move(file);
        return;
    }
    file->Close();
}

void TXBaseTable::DropKeptFile() {
    // Moved out first, so that FKeptFile is already empty should Close throw.
    std::unique_ptr<TXBaseFile> file = std::move(FKeptFile);
    if (file)
        file->Close();
}

void TXBaseTable::DetermineTranslationMode() {
    int codePage = FDbfFile->FileCodePage();
    if (codePage == 0)
        codePage = TXBaseGlobals::Instance().DefaultOpenCodePage;
    for (;;) {
        FUseCodePage = codePage;
        // The host code page is tested first, so where it equals the OEM one, no translation is
        // chosen.
        if (codePage == GetACP())
            FTranslationMode = TXBaseTranslationMode::tmNoneNeeded;
        else if (codePage == GetOEMCP())
            FTranslationMode = TXBaseTranslationMode::tmSimple;
        else if (IsCodePageInstalled(codePage))
            FTranslationMode = TXBaseTranslationMode::tmAdvanced;
        else
            FTranslationMode = TXBaseTranslationMode::tmNoneAvailable;
        if (FTranslationMode != TXBaseTranslationMode::tmNoneAvailable)
            break;
        // Stays as it is without a handler: the mode remains tmNoneAvailable, and GetCanModify
        // then refuses editing.
        TDbfLanguageAction action = TDbfLanguageAction::laReadOnly;
        if (OnLanguageWarning)
            OnLanguageWarning(*this, action);
        if (action == TDbfLanguageAction::laForceOEM) {
            FUseCodePage = GetOEMCP();
            FTranslationMode = TXBaseTranslationMode::tmSimple;
        } else if (action == TDbfLanguageAction::laForceANSI) {
            FUseCodePage = GetACP();
            // The default code page gets one try of its own. The comparison keeps a default that
            // is not installed either from going round forever.
            FTranslationMode = TXBaseTranslationMode::tmNoneNeeded;
        } else if (action == TDbfLanguageAction::laDefault &&
                   codePage != TXBaseGlobals::Instance().DefaultOpenCodePage) {
            codePage = TXBaseGlobals::Instance().DefaultOpenCodePage;
            continue;
        }
        break;
    }
    // The remembered answer belonged to the previous code page. The file is told the final choice,
    // after any forced one.
    FAsciiReadsAsIs.reset();
    FDbfFile->SetUseCodePage(FUseCodePage);
}

// False when no translation is needed or none is available, so TranslateTextToHost tests for
// tmNoneNeeded separately.
bool TXBaseTable::FindOutAsciiReadsAsIs() {
    const bool installed = FTranslationMode == TXBaseTranslationMode::tmSimple ||
                           FTranslationMode == TXBaseTranslationMode::tmAdvanced;
    FAsciiReadsAsIs = installed && AsciiReadsAsIsIn(FUseCodePage);
    return *FAsciiReadsAsIs;
}

// The parser is built on the open file, so every open and every filter change makes a new one.
void TXBaseTable::CompileFilter() {
    FFilterParser.reset();
    if (Filter().empty())
        return;
    auto parser = std::make_unique<TXBaseParser>(*FDbfFile);
    parser->SetStringFieldMode(TStringFieldMode::smAnsiTrim);
    parser->SetPartialMatch(!FilterOptions().Contains(TFilterOption::foNoPartialCompare));
    parser->SetCaseInsensitive(FilterOptions().Contains(TFilterOption::foCaseInsensitive));
    try {
        parser->ParseExpression(Filter());
    } catch (const EXBaseError &) {
        // A filter refused with this error does not stop the open: its text is emptied and no
        // parser is set, so AcceptRecord is left with the deletion flag and the filter event.
        SetFilter("");
        return;
    }
    // Set only after parsing succeeded, so a half-built parser never gets to AcceptRecord.
    FFilterParser = std::move(parser);
}

void TXBaseTable::FilterChanged() {
    if (FDbfFile)
        CompileFilter();
    Refresh();
}

// Reached both from the file's own open and from SelectIndex; a locale error in either marks the
// file as one not to keep.
std::shared_ptr<TIndexFile> TXBaseTable::OpenIndex(TXBaseFile &file, const std::string &fileName) {
    return OpenProductionIndex(file, fileName,
                               [this](TLocaleError error, TLocaleSolution &solution) {
                                   FOpenRaisedEvents = true;
                                   if (OnLocaleError)
                                       OnLocaleError(*this, error, solution);
                               });
}

// A name with an extension, such as "CUST.NDX", is taken as an index file, looked up beside the
// table unless its path is full; one without, such as "CUSTNAME", is a tag of the table's own MDX
// file. The cursor goes before the index file because it was built on it.
void TXBaseTable::SelectIndex() {
    FCursor.reset();
    FIndexFile.reset();
    if (!FIndexName.empty() && !ExtractFileExt(FIndexName).empty()) {
        std::string name = NormalizePathDelimiters(FIndexName);
        if (!IsFullPath(name))
            name = FAbsolutePath + name;
        if (FileExists(name)) {
            FIndexFile = OpenIndex(*FDbfFile, name);
            // Of an index file given by name, the first tag sets the order.
            if (FIndexFile && FIndexFile->TagCount() > 0 &&
                FIndexFile->SetIndexName(FIndexFile->Tags(0).Name)) {
                FCursor = std::make_unique<TXBaseIndexCursor>(*FDbfFile, *FIndexFile);
                return;
            }
            FIndexFile.reset();
        }
    } else if (!FIndexName.empty()) {
        TIndexFile *mdx = FDbfFile->MdxFile();
        if (mdx && mdx->SetIndexName(FIndexName)) {
            FCursor = std::make_unique<TXBaseIndexCursor>(*FDbfFile, *mdx);
            return;
        }
    }
    // Anything that did not lead to an index ends in physical order, and the cleared name shows
    // this to the caller.
    FCursor = std::make_unique<TXBasePhysicalCursor>(*FDbfFile);
    FIndexName.clear();
}

void TXBaseTable::InternalClose() {
    FIndexDefs.clear();
    FBlobStreams.clear();
    FDescriptorOfDef.clear();
    if (DefaultFields())
        DestroyFields();
    // Parser, cursor and index were built on the file, so they go before it is closed or kept.
    FFilterParser.reset();
    FCursor.reset();
    FIndexFile.reset();
    if (FDbfFile)
        KeepOrClose(std::move(FDbfFile));
}

void TXBaseTable::InternalFirst() {
    DropReadAhead();
    if (FCursor)
        FCursor->First();
}

void TXBaseTable::InternalLast() {
    DropReadAhead();
    if (FCursor)
        FCursor->Last();
}

// A new walk reads what other processes wrote since the last one.
void TXBaseTable::DropReadAhead() {
    if (!FDbfFile)
        return;
    FDbfFile->DropReadAhead();
    if (TMemoFile *memo = FDbfFile->MemoFile())
        memo->DropReadAhead();
}

void TXBaseTable::InternalSetToRecord(const TRecordBuffer &buffer) {
    // Index cursors reposition by walking, so only move when the cursor went elsewhere.
    if (FCursor && FCursor->PhysicalRecNo() != buffer.Bookmark)
        FCursor->SetPhysicalRecNo(buffer.Bookmark);
}

// The deletion flag is tested first, which spares deleted records the filter. An expression whose
// result is not boolean rejects every record.
bool TXBaseTable::AcceptRecord(const TBytes &record) {
    if (!FShowDeleted && !record.empty() && record[0] == cDeletedFlag)
        return false;
    if (Filtered() && FFilterParser) {
        const TExprValue &result = FFilterParser->ExtractFromBuffer(record);
        if (result.Type != TExpressionType::etBoolean || !result.Bool)
            return false;
    }
    return AcceptByFilterEvent();
}

TGetResult TXBaseTable::GetRecord(TRecordBuffer &buffer, TGetMode mode, bool doCheck) {
    (void)doCheck;
    if (!FCursor || !FDbfFile)
        return TGetResult::grError;
    // Passes over records that cannot be read or are not accepted: with record 3 deleted and
    // hidden, gmNext goes from 2 to 4. gmCurrent does not move, so it fails at once instead of
    // testing the same record forever.
    for (;;) {
        bool moved = mode == TGetMode::gmNext    ? FCursor->Next()
                     : mode == TGetMode::gmPrior ? FCursor->Prev()
                                                 : FCursor->IsPresent();
        if (!moved)
            return mode == TGetMode::gmNext    ? TGetResult::grEOF
                   : mode == TGetMode::gmPrior ? TGetResult::grBOF
                                               : TGetResult::grError;
        const int64_t recNo = FCursor->PhysicalRecNo();
        bool read = FDbfFile->ReadRecordBuffer(recNo, buffer.Data);
        if (read && AcceptRecord(buffer.Data)) {
            // Set only for an accepted record; after the end is reached, Data may still hold the
            // last one rejected.
            buffer.Bookmark = recNo;
            return TGetResult::grOK;
        }
        if (mode == TGetMode::gmCurrent)
            return TGetResult::grError;
    }
}

// This is the physical number also under an index or filter, so it need not rise from row to row;
// 0 means no active record.
int64_t TXBaseTable::GetRecNo() {
    const TRecordBuffer *buffer = ActiveBuffer();
    return buffer ? buffer->Bookmark : 0;
}

int64_t TXBaseTable::GetRecordCount() {
    // Neither the filter nor ShowDeleted is applied here, so the count can exceed the number of
    // records a walk delivers.
    return FDbfFile ? FDbfFile->RecordCount() : 0;
}

int64_t TXBaseTable::PhysicalRecNo() const {
    const TRecordBuffer *buffer = ActiveBuffer();
    return buffer ? buffer->Bookmark : 0;
}

bool TXBaseTable::IsDeleted() const {
    const TRecordBuffer *buffer = ActiveBuffer();
    return buffer && !buffer->Data.empty() && buffer->Data[0] == cDeletedFlag;
}

bool TXBaseTable::GetCanModify() {
    // Without a conversion, edited text could not be turned back into the file's code page. A
    // handler that forces OEM or ANSI changes the mode and so allows editing.
    return !FReadOnly && !Designing() && FTranslationMode != TXBaseTranslationMode::tmNoneAvailable;
}

const TXBaseFieldDef &TXBaseTable::DescriptorOf(const TField &field) const {
    // Field numbers start at 1, so field 1 is entry 0; a field with number 0 has no definition and
    // ends in the error.
    const int def = field.FieldNo() - 1;
    if (def < 0 || size_t(def) >= FDescriptorOfDef.size())
        FieldNotFound(field);
    return *FDescriptorOfDef[size_t(def)];
}

void TXBaseTable::FieldNotFound(const TField &field) const {
    // DescriptorOf counts on this call throwing, since it would otherwise index outside the list.
    DatabaseError(Format(SFieldNotFound, field.FieldName()), this);
}

TFieldDecodeContext TXBaseTable::DecodeContext() const {
    TFieldDecodeContext context;
    // Needs an open file; the field getters that call this test FDbfFile first.
    context.Version = FDbfFile->DbfVersion();
    context.NullFlags = FDbfFile->NullFlagsField();
    context.DateTimeHandling = FDateTimeHandling;
    return context;
}

bool TXBaseTable::GetFieldData(const TField &field, TVariant *value) {
    const TRecordBuffer *buffer = ActiveBuffer();
    if (!buffer || !FDbfFile)
        return false;
    return DecodeField(DescriptorOf(field), buffer->Data, field.DataType(), DecodeContext(), value);
}

TFieldScalarResult TXBaseTable::GetFieldScalar(const TField &field, TFieldScalar &value) {
    const TRecordBuffer *buffer = ActiveBuffer();
    if (!buffer || !FDbfFile)
        return TFieldScalarResult::fsNull;
    return DecodeFieldScalar(DescriptorOf(field), buffer->Data, field.DataType(), DecodeContext(),
                             value);
}

bool TXBaseTable::GetFieldText(const TField &field, std::string &text) {
    const TRecordBuffer *buffer = ActiveBuffer();
    if (!buffer || !FDbfFile)
        return false;
    const TXBaseFieldDef &def = DescriptorOf(field);
    // Only character fields have the direct way to their text; other types go through the general
    // conversion of the base class.
    if (!IsCharacterField(def))
        return TDataSet::GetFieldText(field, text);
    return DecodeCharacterText(def, buffer->Data, DecodeContext(), text);
}

std::shared_ptr<TStream> TXBaseTable::CreateBlobStream(const TField &field, TBlobStreamMode mode) {
    if (mode != TBlobStreamMode::bmRead && State() != TDataSetState::dsEdit &&
        State() != TDataSetState::dsInsert)
        throw EDatabaseError(SNotEditing);
    if (!FDbfFile)
        DatabaseError(SDataSetClosed, this);
    const size_t slot = size_t(field.Index());
    if (slot >= FBlobStreams.size())
        FBlobStreams.resize(slot + 1);
    std::shared_ptr<TXBaseBlobStream> &stream = FBlobStreams[slot];
    // Each field has one stream, created on first use and handed out again by later calls, so
    // callers share its content and position.
    if (!stream)
        stream = std::make_shared<TXBaseBlobStream>();
    const TRecordBuffer *buffer = ActiveBuffer();
    const TXBaseFieldDef &def = DescriptorOf(field);
    const int64_t block = buffer ? DecodeMemoBlock(def, buffer->Data, FDbfFile->DbfVersion()) : 0;
    TMemoFile *memo = FDbfFile->MemoFile();
    if (block > 0 && memo) {
        // A block already loaded is not read again while the stream still carries its number.
        if (block != stream->BlockNo) {
            memo->ReadMemo(block, *stream);
            // Taken before translation, so it is the size of the memo as stored even if the
            // translated text has another length.
            stream->MemoSize = stream->Size();
            if (field.Transliterate()) {
                TBytes raw;
                raw.swap(stream->Bytes());
                stream->Clear();
                for (size_t at = 0; at < raw.size(); at += cTranslateChunk) {
                    size_t n = std::min<size_t>(cTranslateChunk, raw.size() - at);
                    stream->WriteString(Translate(std::string(raw.begin() + std::ptrdiff_t(at),
                                                              raw.begin() + std::ptrdiff_t(at + n)),
                                                  false));
                }
            }
        }
        stream->BlockNo = block;
    } else if (!stream->Dirty || mode == TBlobStreamMode::bmWrite) {
        stream->Clear();
        stream->BlockNo = 0;
    }
    stream->Mode = mode;
    if (mode != TBlobStreamMode::bmRead)
        stream->Dirty = true;
    stream->SetPosition(0);
    return stream;
}

void TXBaseTable::TranslateText(std::string &text, bool toOem) {
    if (!ReadsAsIs(text, toOem))
        text = Translate(text, toOem);
}

// True means the text is ASCII and was left untouched; false only means it went through
// translation, which may have changed nothing. With an OnTranslate handler this shortcut is not
// taken, as the handler may change ASCII too.
bool TXBaseTable::TranslateTextToHost(std::string &text) {
    if (!OnTranslate && IsAsciiText(text) &&
        (FTranslationMode == TXBaseTranslationMode::tmNoneNeeded || AsciiReadsAsIs()))
        return true;
    TranslateText(text, false);
    return false;
}

std::string TXBaseTable::Translate(const std::string &source, bool toOem) {
    // A handler replaces the built-in conversion completely, in both directions.
    if (OnTranslate)
        return OnTranslate(*this, source, toOem);
    if (ReadsAsIs(source, toOem))
        return source;
    const int from = toOem ? GetACP() : FUseCodePage;
    const int to = toOem ? FUseCodePage : GetACP();
    // With host code page 1252 and OEM 437, a file in 437 takes these two branches, while one in
    // 850 goes to ConvertCodePage.
    if (from == GetOEMCP() && to == GetACP())
        return OemToAnsi(source);
    if (from == GetACP() && to == GetOEMCP())
        return AnsiToOem(source);
    return ConvertCodePage(from, to, source);
}

} // namespace qx
