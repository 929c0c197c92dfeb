// The generic PDF object model: each object writes its own text form.
#pragma once

#include "pdf/output.h"
#include "pdf/pdftypes.h"

#include "core/types.h"

#include <memory>
#include <string>
#include <vector>

namespace qx {

class TPDFDocument;

// Base of every object: carries the document and a copy of its line cap style.
class TPDFDocumentObject {
public:
    explicit TPDFDocumentObject(TPDFDocument *document);
    virtual ~TPDFDocumentObject() = default;
    TPDFDocumentObject(const TPDFDocumentObject &) = delete;
    TPDFDocumentObject &operator=(const TPDFDocumentObject &) = delete;

    virtual void Write(TPDFOutput &out) = 0;
    // Image placements make a page list the document's images among its resources.
    virtual bool IsImage() const { return false; }
    TPDFDocument *Document() const { return FDocument; }
    TPDFLineCapStyle LineCapStyle() const { return FLineCapStyle; }
    // The written form as text (tests and diagnostics).
    std::string AsString();

private:
    TPDFDocument *FDocument;
    TPDFLineCapStyle FLineCapStyle;
};

using TPDFObjectPtr = std::unique_ptr<TPDFDocumentObject>;

class TPDFBoolean : public TPDFDocumentObject {
public:
    TPDFBoolean(TPDFDocument *document, bool value) : TPDFDocumentObject(document), FValue(value) {}
    void Write(TPDFOutput &out) override;
    bool Value() const { return FValue; }

private:
    bool FValue;
};

class TPDFInteger : public TPDFDocumentObject {
public:
    TPDFInteger(TPDFDocument *document, int32_t value)
        : TPDFDocumentObject(document), FValue(value) {}
    void Write(TPDFOutput &out) override;
    int32_t Value() const { return FValue; }
    void SetValue(int32_t value) { FValue = value; }
    void Inc() { ++FValue; }

private:
    int32_t FValue;
};

class TPDFReference : public TPDFDocumentObject {
public:
    TPDFReference(TPDFDocument *document, int32_t objectNumber)
        : TPDFDocumentObject(document), FValue(objectNumber) {}
    void Write(TPDFOutput &out) override;
    int32_t Value() const { return FValue; }

private:
    int32_t FValue;
};

class TPDFName : public TPDFDocumentObject {
public:
    TPDFName(TPDFDocument *document, std::string name, bool mustEscape = true)
        : TPDFDocumentObject(document), FName(std::move(name)), FMustEscape(mustEscape) {}
    void Write(TPDFOutput &out) override;
    const std::string &Name() const { return FName; }

private:
    std::string FName;
    bool FMustEscape;
};

// A literal string; "\", "(" and ")" are escaped when it is created.
class TPDFString : public TPDFDocumentObject {
public:
    TPDFString(TPDFDocument *document, const std::string &text);
    void Write(TPDFOutput &out) override;
    const std::string &Value() const { return FValue; }

private:
    std::string FValue;
};

// A UTF-8 text written as the hex glyph indices of a TrueType font of the document.
class TPDFUTF8String : public TPDFDocumentObject {
public:
    TPDFUTF8String(TPDFDocument *document, std::string text, int fontIndex)
        : TPDFDocumentObject(document), FValue(std::move(text)), FFontIndex(fontIndex) {}
    void Write(TPDFOutput &out) override;
    const std::string &Value() const { return FValue; }
    int FontIndex() const { return FFontIndex; }

private:
    std::string FValue;
    int FFontIndex;
};

class TPDFRawHexString : public TPDFDocumentObject {
public:
    TPDFRawHexString(TPDFDocument *document, std::string hex)
        : TPDFDocumentObject(document), FValue(std::move(hex)) {}
    void Write(TPDFOutput &out) override;
    const std::string &Value() const { return FValue; }

private:
    std::string FValue;
};

// Text written unchanged (content operators, preformatted numbers).
class TPDFFreeFormString : public TPDFDocumentObject {
public:
    TPDFFreeFormString(TPDFDocument *document, std::string text)
        : TPDFDocumentObject(document), FValue(std::move(text)) {}
    void Write(TPDFOutput &out) override;
    const std::string &Value() const { return FValue; }

private:
    std::string FValue;
};

class TPDFArray : public TPDFDocumentObject {
public:
    explicit TPDFArray(TPDFDocument *document) : TPDFDocumentObject(document) {}
    void Write(TPDFOutput &out) override;
    void AddItem(TPDFObjectPtr item) { FItems.push_back(std::move(item)); }
    // Adds the whitespace-separated integers of `values` ("0 0 595 842").
    void AddIntArray(const std::string &values);
    void AddReference(int32_t objectNumber);
    void AddName(const std::string &name, bool mustEscape = true);
    void AddFreeFormString(const std::string &text);
    int Count() const { return int(FItems.size()); }
    TPDFDocumentObject *Items(int index) const;

private:
    std::vector<TPDFObjectPtr> FItems;
};

// An array of references held as numbers, written as TPDFArray writes references: the page
// tree's Kids, one per page of a long document.
class TPDFReferenceArray : public TPDFDocumentObject {
public:
    explicit TPDFReferenceArray(TPDFDocument *document) : TPDFDocumentObject(document) {}
    void Write(TPDFOutput &out) override;
    void AddReference(int32_t objectNumber) { FNumbers.push_back(objectNumber); }
    const std::vector<int32_t> &Numbers() const { return FNumbers; }

private:
    std::vector<int32_t> FNumbers;
};

class TPDFDictionaryItem : public TPDFDocumentObject {
public:
    TPDFDictionaryItem(TPDFDocument *document, const std::string &key, TPDFObjectPtr value);
    void Write(TPDFOutput &out) override;
    TPDFName &Key() { return FKey; }
    const std::string &KeyName() const { return FKey.Name(); }
    TPDFDocumentObject *Value() const { return FValue.get(); }

private:
    TPDFName FKey;
    TPDFObjectPtr FValue;
};

class TPDFDictionary : public TPDFDocumentObject {
public:
    explicit TPDFDictionary(TPDFDocument *document) : TPDFDocumentObject(document) {}
    // Nested form ("<<", the items, ">>").
    void Write(TPDFOutput &out) override;
    // Top-level form: like Write, but image, mask and font-program items are followed by
    // their inline streams.
    void WriteDictionary(TPDFOutput &out);

    void AddElement(const std::string &key, TPDFObjectPtr value);
    void AddName(const std::string &key, const std::string &name, bool mustEscape = true);
    void AddInteger(const std::string &key, int32_t value);
    void AddReference(const std::string &key, int32_t objectNumber);
    void AddString(const std::string &key, const std::string &text);
    // Typed conveniences used by the writer.
    TPDFArray &AddArray(const std::string &key);
    TPDFDictionary &AddDictionary(const std::string &key);
    void AddBoolean(const std::string &key, bool value);

    TPDFDictionaryItem *FindElement(const std::string &key) const;
    TPDFDocumentObject *FindValue(const std::string &key) const;
    // EPDF `Error: Dictionary element "%s" not found.` when absent.
    TPDFDictionaryItem *ElementByName(const std::string &key) const;
    TPDFDocumentObject *ValueByName(const std::string &key) const;
    int IndexOfKey(const std::string &key) const;
    TPDFDictionaryItem *LastElement() const;
    int Count() const { return int(FElements.size()); }
    TPDFDictionaryItem *Elements(int index) const;
    TPDFDocumentObject *Values(int index) const { return Elements(index)->Value(); }

private:
    void WriteItems(TPDFOutput &out);
    std::vector<std::unique_ptr<TPDFDictionaryItem>> FElements;
};

// The items of a stream object, written one after another. Page content streams refer to
// the page's objects without owning them.
class TPDFStream : public TPDFDocumentObject {
public:
    explicit TPDFStream(TPDFDocument *document) : TPDFDocumentObject(document) {}
    void Write(TPDFOutput &out) override;
    void AddItem(TPDFDocumentObject *item) { FItems.push_back(item); }
    void AddOwnedItem(TPDFObjectPtr item);
    int Count() const { return int(FItems.size()); }
    TPDFDocumentObject *Items(int index) const;
    bool CompressionProhibited() const { return FCompressionProhibited; }
    void SetCompressionProhibited(bool value) { FCompressionProhibited = value; }

private:
    std::vector<TPDFDocumentObject *> FItems;
    std::vector<TPDFObjectPtr> FOwned;
    bool FCompressionProhibited = false;
};

class TPDFMemoryStream : public TPDFDocumentObject {
public:
    TPDFMemoryStream(TPDFDocument *document, TBytes data)
        : TPDFDocumentObject(document), FData(std::move(data)) {}
    void Write(TPDFOutput &out) override;
    const TBytes &Data() const { return FData; }

private:
    TBytes FData;
};

// The XMP metadata packet of the document's information.
class TXMPStream : public TPDFDocumentObject {
public:
    explicit TXMPStream(TPDFDocument *document) : TPDFDocumentObject(document) {}
    void Write(TPDFOutput &out) override;
};

// An entry of the global object table: a dictionary and, for stream objects, a stream.
class TPDFXRef {
public:
    explicit TPDFXRef(TPDFDocument *document);
    ~TPDFXRef();
    // The cross-reference line: 10-digit offset, generation 00000, " n".
    std::string AsString() const { return Line(Offset); }
    static std::string Line(int64_t offset);
    int64_t Offset = 0;
    TPDFDictionary &Dict(); // created on first use
    TPDFStream *Stream() const;
    TPDFStream &CreateStream(); // attaches a stream when there is none yet
    // Drops the dictionary and the stream (an object that has been written).
    void Release();

private:
    // One allocation, made on first use: the table has an entry per object of the file, and
    // the entries of page objects have none until they are written.
    struct TBody;
    TPDFDocument *FDocument;
    std::unique_ptr<TBody> FBody;
};

} // namespace qx
