// Image XObjects of TPDFDocument: one per image entry, plus one per soft mask.
#include "pdf/document.h"

#include "pdf/internal/deflatepool.h"

namespace qx {

// Works in three passes: encode on the pool, encode whatever is left on this thread, then create
// the objects. Entries are created only in the last pass and in list order, so numbering does not
// depend on which worker finishes first. With a mask on item 0 alone the order is I0, M0, I1.
void TPDFDocument::CreateImageEntries() {
    // Encoding first, so that every entry knows whether it has a mask; side by side on the
    // worker threads when there are some.
    if (FDeflatePool) {
        std::vector<TDeflateTicket> encodings;
        for (int i = 0; i < FImages->Count(); ++i)
            encodings.push_back(
                FDeflatePool->SubmitWork([&item = FImages->GetI(i)](TLazyDeflater &) {
                    // The result stays in the item itself; the empty string only satisfies the
                    // signature of the pool's work.
                    item.GetStreamed();
                    return std::string();
                }));
        // GetStreamed fills its item without a lock, so the tickets are taken before the loops
        // below touch the same items.
        for (const TDeflateTicket &encoding : encodings)
            FDeflatePool->Take(encoding);
    }
    // Does the encoding when there is no pool; an item that already has its bytes returns at once.
    for (int i = 0; i < FImages->Count(); ++i)
        FImages->GetI(i).GetStreamed();
    for (int i = 0; i < FImages->Count(); ++i) {
        TPDFImageItem &item = FImages->GetI(i);
        TPDFDictionary *imageDict = nullptr;
        CreateImageEntry(item.Width(), item.Height(), i, imageDict);
        if (item.HasMask())
            CreateImageMaskEntry(item.Width(), item.Height(), i, *imageDict);
    }
}

int TPDFDocument::CreateImageEntry(int width, int height, int number, TPDFDictionary *&imageDict) {
    TPDFXRef &xref = CreateGlobalXRef();
    // The entry just created is the last one. Creating another before this line would give the
    // wrong number.
    const int objectNumber = GlobalXRefCount() - 1;
    TPDFDictionary &dict = xref.Dict();
    dict.AddName("Type", "XObject");
    dict.AddName("Subtype", "Image");
    dict.AddInteger("Width", width);
    dict.AddInteger("Height", height);
    dict.AddName("ColorSpace", "DeviceRGB");
    dict.AddInteger("BitsPerComponent", 8);
    const std::string name = "I" + std::to_string(number);
    dict.AddName("Name", name);
    // CreateImageMaskEntry writes through this pointer after adding its own entry, so a dictionary
    // must stay in place when entries are added.
    imageDict = &dict;
    FPageImageRefs.emplace_back(name, objectNumber);
    return objectNumber;
}

int TPDFDocument::CreateImageMaskEntry(int width, int height, int number,
                                       TPDFDictionary &imageDict) {
    TPDFXRef &xref = CreateGlobalXRef();
    const int objectNumber = GlobalXRefCount() - 1;
    TPDFDictionary &dict = xref.Dict();
    dict.AddName("Type", "XObject");
    dict.AddName("Subtype", "Image");
    dict.AddInteger("Width", width);
    dict.AddInteger("Height", height);
    dict.AddName("ColorSpace", "DeviceGray");
    dict.AddInteger("BitsPerComponent", 8);
    dict.AddName("Name", "M" + std::to_string(number));
    imageDict.AddReference("SMask", objectNumber);
    return objectNumber;
}

} // namespace qx
