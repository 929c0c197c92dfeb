/*
 * Builds PDF objects as a tree in memory and turns them into file text. Containers own their
 * children through unique pointers and write themselves by calling Write on each child in
 * insertion order, all into one TPDFOutput. TPDFXRef holds the dictionary and optional stream of
 * one numbered object, creates them on demand and can drop them again while keeping the file
 * offset. A dictionary written at top level also asks the document to add inline image or font
 * data.
 */
#include "pdf/objects.h"

#include "pdf/document.h"

#include "core/strutils.h"

#include <charconv>
#include <sstream>

namespace qx {

// A null document is accepted and gives round caps, but objects that reach through Document() when
// written, such as TPDFUTF8String, need a real one.
TPDFDocumentObject::TPDFDocumentObject(TPDFDocument *document)
    : FDocument(document),
      FLineCapStyle(document ? document->LineCapStyle : TPDFLineCapStyle::plcsRoundCap) {}

std::string TPDFDocumentObject::AsString() {
    // Without a sink nothing is flushed away, so the buffer holds the whole text at the end and
    // can be moved out.
    TPDFOutput out;
    Write(out);
    return std::move(out.Buffer());
}

void TPDFBoolean::Write(TPDFOutput &out) {
    out << (FValue ? "true" : "false");
}

void TPDFInteger::Write(TPDFOutput &out) {
    out << std::to_string(FValue);
}

void TPDFReference::Write(TPDFOutput &out) {
    out << std::to_string(FValue) << " 0 R";
}

void TPDFName::Write(TPDFOutput &out) {
    // Not even the slash is written for an empty name; TPDFDictionary uses an empty first key to
    // mark a bare value.
    if (FName.empty())
        return;
    // Font program keys carry the font index after "Length1"; PDF knows only the bare key.
    if (FName.find("Length1") != std::string::npos) {
        out << "/Length1";
        return;
    }
    if (!FMustEscape) {
        out << "/" << FName;
        return;
    }
    static const char cHex[] = "0123456789ABCDEF";
    std::string s = "/";
    // The unsigned type keeps the table index in range for bytes above 127. A space (0x20) becomes
    // "#20" and the byte 0xE9 becomes "#E9".
    for (unsigned char c : FName) {
        if (c <= 32 || c > 126) {
            s += '#';
            s += cHex[c >> 4];
            s += cHex[c & 15];
        } else {
            s += char(c);
        }
    }
    out << s;
}

// Escaping happens once, here, so Write only adds the parentheses and Value() returns the escaped
// form: "a(b)" is kept as "a\(b\)".
TPDFString::TPDFString(TPDFDocument *document, const std::string &text)
    : TPDFDocumentObject(document) {
    FValue.reserve(text.size());
    for (char c : text) {
        if (c == '\\' || c == '(' || c == ')')
            FValue += '\\';
        FValue += c;
    }
}

void TPDFString::Write(TPDFOutput &out) {
    out << "(" << FValue << ")";
}

void TPDFUTF8String::Write(TPDFOutput &out) {
    // The text is kept as UTF-8 and its glyphs are looked up on each Write, so the font index must
    // be valid in the document at that time.
    out << "<" << Document()->Fonts().Font(FFontIndex).GetGlyphIndices(Utf8ToUtf16(FValue)) << ">";
}

void TPDFRawHexString::Write(TPDFOutput &out) {
    out << "<" << FValue << ">";
}

void TPDFFreeFormString::Write(TPDFOutput &out) {
    out << FValue;
}

void TPDFArray::Write(TPDFOutput &out) {
    out << "[";
    for (size_t i = 0; i < FItems.size(); ++i) {
        if (i)
            out << " ";
        FItems[i]->Write(out);
    }
    out << "]";
}

void TPDFReferenceArray::Write(TPDFOutput &out) {
    out << "[";
    for (size_t i = 0; i < FNumbers.size(); ++i) {
        if (i)
            out << " ";
        out.WriteInt(FNumbers[i]) << " 0 R";
    }
    out << "]";
}

void TPDFArray::AddIntArray(const std::string &values) {
    std::istringstream in(values);
    long long v;
    // Reading stops at the end or at the first token that is not an integer; the values before it
    // stay added.
    while (in >> v)
        AddItem(std::make_unique<TPDFInteger>(Document(), int32_t(v)));
}

void TPDFArray::AddReference(int32_t objectNumber) {
    AddItem(std::make_unique<TPDFReference>(Document(), objectNumber));
}

void TPDFArray::AddName(const std::string &name, bool mustEscape) {
    AddItem(std::make_unique<TPDFName>(Document(), name, mustEscape));
}

void TPDFArray::AddFreeFormString(const std::string &text) {
    AddItem(std::make_unique<TPDFFreeFormString>(Document(), text));
}

TPDFDocumentObject *TPDFArray::Items(int index) const {
    CheckListIndex(index, Count());
    return FItems[size_t(index)].get();
}

TPDFDictionaryItem::TPDFDictionaryItem(TPDFDocument *document, const std::string &key,
                                       TPDFObjectPtr value)
    : TPDFDocumentObject(document), FKey(document, key), FValue(std::move(value)) {}

void TPDFDictionaryItem::Write(TPDFOutput &out) {
    FKey.Write(out);
    out << " ";
    FValue->Write(out);
    out << "\r\n";
}

void TPDFDictionary::WriteItems(TPDFOutput &out) {
    for (auto &e : FElements)
        e->Write(out);
}

void TPDFDictionary::Write(TPDFOutput &out) {
    // An empty first key marks a bare value: that item is written alone, without "<<" and ">>",
    // and later elements are ignored. Since the key writes nothing, the output is a space, the
    // value and a line break.
    if (!FElements.empty() && FElements[0]->KeyName().empty()) {
        FElements[0]->Write(out);
        return;
    }
    out << "<<\r\n";
    WriteItems(out);
    out << ">>";
}

void TPDFDictionary::WriteDictionary(TPDFOutput &out) {
    if (!FElements.empty() && FElements[0]->KeyName().empty()) {
        FElements[0]->Write(out);
        return;
    }
    out << "<<\r\n";
    WriteItems(out);
    // The item list grows by "Length" below, so it is walked by index.
    for (size_t i = 0; i < FElements.size(); ++i) {
        // This refers to the heap item, not to the vector slot, so it and the key passed on below
        // stay valid when FElements reallocates.
        TPDFDictionaryItem &e = *FElements[i];
        if (e.KeyName() == "Name") {
            auto *name = dynamic_cast<TPDFName *>(e.Value());
            // A true result ends the method before the final ">>", which leaves closing the
            // dictionary to the document. On false the search goes on, and without any such item
            // the dictionary is closed normally.
            if (name && Document()->WriteInlineImage(name->Name(), *this, out))
                return;
        } else if (e.KeyName().find("Length1") != std::string::npos) {
            if (Document()->WriteInlineFontProgram(e.KeyName(), *this, out))
                return;
        }
    }
    out << ">>";
}

void TPDFDictionary::AddElement(const std::string &key, TPDFObjectPtr value) {
    FElements.push_back(std::make_unique<TPDFDictionaryItem>(Document(), key, std::move(value)));
}

void TPDFDictionary::AddName(const std::string &key, const std::string &name, bool mustEscape) {
    AddElement(key, std::make_unique<TPDFName>(Document(), name, mustEscape));
}

void TPDFDictionary::AddInteger(const std::string &key, int32_t value) {
    AddElement(key, std::make_unique<TPDFInteger>(Document(), value));
}

void TPDFDictionary::AddReference(const std::string &key, int32_t objectNumber) {
    AddElement(key, std::make_unique<TPDFReference>(Document(), objectNumber));
}

void TPDFDictionary::AddString(const std::string &key, const std::string &text) {
    AddElement(key, std::make_unique<TPDFString>(Document(), text));
}

TPDFArray &TPDFDictionary::AddArray(const std::string &key) {
    auto array = std::make_unique<TPDFArray>(Document());
    // Taken before ownership moves into the element. It stays valid as the dictionary grows,
    // because the array itself is not relocated, so callers can keep filling it.
    TPDFArray &result = *array;
    AddElement(key, std::move(array));
    return result;
}

TPDFDictionary &TPDFDictionary::AddDictionary(const std::string &key) {
    auto dict = std::make_unique<TPDFDictionary>(Document());
    TPDFDictionary &result = *dict;
    AddElement(key, std::move(dict));
    return result;
}

void TPDFDictionary::AddBoolean(const std::string &key, bool value) {
    AddElement(key, std::make_unique<TPDFBoolean>(Document(), value));
}

// Returns the first match. AddElement does not check for an existing key, so with duplicates the
// lookups see the earlier element while both are written.
int TPDFDictionary::IndexOfKey(const std::string &key) const {
    for (size_t i = 0; i < FElements.size(); ++i)
        if (FElements[i]->KeyName() == key)
            return int(i);
    return -1;
}

TPDFDictionaryItem *TPDFDictionary::FindElement(const std::string &key) const {
    const int i = IndexOfKey(key);
    return i < 0 ? nullptr : FElements[size_t(i)].get();
}

TPDFDocumentObject *TPDFDictionary::FindValue(const std::string &key) const {
    TPDFDictionaryItem *e = FindElement(key);
    return e ? e->Value() : nullptr;
}

TPDFDictionaryItem *TPDFDictionary::ElementByName(const std::string &key) const {
    TPDFDictionaryItem *e = FindElement(key);
    if (!e)
        throw EPDF(Format("Error: Dictionary element \"%s\" not found.", key));
    return e;
}

TPDFDocumentObject *TPDFDictionary::ValueByName(const std::string &key) const {
    return ElementByName(key)->Value();
}

TPDFDictionaryItem *TPDFDictionary::LastElement() const {
    return FElements.empty() ? nullptr : FElements.back().get();
}

TPDFDictionaryItem *TPDFDictionary::Elements(int index) const {
    CheckListIndex(index, Count());
    return FElements[size_t(index)].get();
}

void TPDFStream::Write(TPDFOutput &out) {
    for (TPDFDocumentObject *item : FItems)
        item->Write(out);
}

TPDFDocumentObject *TPDFStream::Items(int index) const {
    CheckListIndex(index, Count());
    return FItems[size_t(index)];
}

void TPDFStream::AddOwnedItem(TPDFObjectPtr item) {
    // The raw pointer must be recorded before the move empties `item`. FItems keeps the writing
    // order of owned and borrowed items alike; FOwned only keeps the owned ones alive, and
    // borrowed ones must outlive their use here.
    FItems.push_back(item.get());
    FOwned.push_back(std::move(item));
}

void TPDFMemoryStream::Write(TPDFOutput &out) {
    out.Write(FData.data(), FData.size());
}

struct TPDFXRef::TBody {
    explicit TBody(TPDFDocument *document) : Dict(document) {}
    TPDFDictionary Dict;
    std::unique_ptr<TPDFStream> Stream;
};

TPDFXRef::TPDFXRef(TPDFDocument *document) : FDocument(document) {}

// Defined here because deleting FBody needs the complete TBody.
TPDFXRef::~TPDFXRef() = default;

TPDFDictionary &TPDFXRef::Dict() {
    if (!FBody)
        FBody = std::make_unique<TBody>(FDocument);
    return FBody->Dict;
}

TPDFStream *TPDFXRef::Stream() const {
    // Asking for the stream does not create a body, so an unused entry stays small.
    return FBody ? FBody->Stream.get() : nullptr;
}

std::string TPDFXRef::Line(int64_t offset) {
    char digits[24];
    const size_t n = size_t(std::to_chars(digits, digits + sizeof digits, offset).ptr - digits);
    // Pads with leading zeros to ten digits: offset 1234 gives "0000001234 00000 n" and a two-byte
    // line end, 20 bytes together, the fixed entry length that PDF readers rely on.
    std::string line(n < 10 ? 10 - n : 0, '0');
    line.append(digits, n);
    line += " 00000 n\r\n";
    return line;
}

void TPDFXRef::Release() {
    // Pointers and references from Dict() and Stream() dangle after this. Offset is kept, so the
    // cross-reference line can still be produced, but a later Dict() starts an empty dictionary.
    FBody.reset();
}

TPDFStream &TPDFXRef::CreateStream() {
    // Called for its effect: it makes sure FBody exists before it is dereferenced.
    Dict();
    if (!FBody->Stream)
        FBody->Stream = std::make_unique<TPDFStream>(FDocument);
    return *FBody->Stream;
}

} // namespace qx
