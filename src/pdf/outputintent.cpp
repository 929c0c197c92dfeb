// Output intents, with a compact sRGB ICC profile (v2, D50 primaries, sampled sRGB curve).
#include "pdf/document.h"

#include "core/bytes.h"

#include <cmath>
#include <cstring>

namespace qx {

namespace {

void WriteSignature(ByteWriter &w, const char *s) {
    w.Bytes(s, 4);
}

// Stores a signed 16.16 fixed-point number: 0.9642 * 65536 = 63189.8, rounded to 63190 (0xF6D6).
// Going through int32_t first gives a negative value its two's complement form.
void WriteFixed(ByteWriter &w, double v) {
    w.U32BE(uint32_t(int32_t(std::lround(v * 65536.0))));
}

TBytes BuildSRGBProfile() {
    ByteWriter w;
    const char *const description = "sRGB IEC61966-2.1";
    const char *const copyright = "No copyright, use freely";
    // Header.
    w.Zeros(4); // size, patched below
    w.Zeros(4);
    w.U32BE(0x02100000);
    WriteSignature(w, "mntr");
    WriteSignature(w, "RGB ");
    WriteSignature(w, "XYZ ");
    w.U16BE(2000);
    w.U16BE(1);
    w.U16BE(1);
    w.Zeros(6);
    WriteSignature(w, "acsp");
    w.Zeros(4 * 4 + 8 + 4); // platform, flags, manufacturer, model, attributes, intent
    WriteFixed(w, 0.9642);
    WriteFixed(w, 1.0);
    WriteFixed(w, 0.8249);
    // These 48 bytes complete the fixed 128-byte ICC header: 40 up to and including "acsp", 28
    // zeros, 12 for the three fixed values above. The tag count has to follow exactly there.
    w.Zeros(4 + 16 + 28);
    struct Tag {
        const char *Sig;
        size_t Offset, Size;
    };
    Tag tags[] = {{"desc", 0, 0}, {"cprt", 0, 0}, {"wtpt", 0, 0}, {"rXYZ", 0, 0}, {"gXYZ", 0, 0},
                  {"bXYZ", 0, 0}, {"rTRC", 0, 0}, {"gTRC", 0, 0}, {"bTRC", 0, 0}};
    const size_t count = std::size(tags);
    w.U32BE(uint32_t(count));
    // The table comes before the data it describes, so its 12 bytes per tag are reserved here and
    // patched once the offsets and sizes are known.
    const size_t table = w.Size();
    w.Zeros(12 * count);
    auto begin = [&](Tag &t) { t.Offset = w.Size(); };
    auto end = [&](Tag &t) {
        t.Size = w.Size() - t.Offset;
        w.PadTo(4);
    };
    begin(tags[0]);
    WriteSignature(w, "desc");
    w.Zeros(4);
    w.U32BE(uint32_t(std::strlen(description) + 1));
    w.Bytes(description, std::strlen(description) + 1);
    w.Zeros(4 + 4 + 2 + 1 + 67);
    end(tags[0]);
    begin(tags[1]);
    WriteSignature(w, "text");
    w.Zeros(4);
    w.Bytes(copyright, std::strlen(copyright) + 1);
    end(tags[1]);
    // Rows follow the order of tags[2] to tags[5]: white point, red, green, blue. The three colour
    // rows add up to the white point within 0.0002, so changing one row alone shifts white.
    const double xyz[4][3] = {{0.9642, 1.0, 0.8249},
                              {0.4361, 0.2225, 0.0139},
                              {0.3851, 0.7169, 0.0971},
                              {0.1431, 0.0606, 0.7141}};
    for (int i = 0; i < 4; ++i) {
        begin(tags[2 + i]);
        WriteSignature(w, "XYZ ");
        w.Zeros(4);
        for (double v : xyz[i])
            WriteFixed(w, v);
        end(tags[2 + i]);
    }
    // One curve shared by the three channels.
    begin(tags[6]);
    WriteSignature(w, "curv");
    w.Zeros(4);
    const int samples = 1024;
    w.U32BE(samples);
    for (int i = 0; i < samples; ++i) {
        // Dividing by samples - 1 makes the last sample exactly 1.0, stored as 65535. Sample 41
        // (0.0401) is still on the straight part and gives 203; sample 42 (0.0411) is the first on
        // the power curve.
        const double v = i / double(samples - 1);
        const double linear = v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
        w.U16BE(uint16_t(std::lround(linear * 65535.0)));
    }
    end(tags[6]);
    // Green and blue get table entries with red's offset and size, so the curve data is stored
    // once.
    tags[7] = {"gTRC", tags[6].Offset, tags[6].Size};
    tags[8] = {"bTRC", tags[6].Offset, tags[6].Size};
    for (size_t i = 0; i < count; ++i) {
        const size_t at = table + 12 * i;
        w.PatchBytes(at, tags[i].Sig, 4);
        w.PatchU32BE(at + 4, uint32_t(tags[i].Offset));
        w.PatchU32BE(at + 8, uint32_t(tags[i].Size));
    }
    w.PatchU32BE(0, uint32_t(w.Size()));
    return w.Take();
}

} // namespace

void TPDFDocument::AddOutputIntent(const std::string &subtype, const std::string &identifier,
                                   const std::string &info, const TBytes &profile) {
    TPDFXRef &xref = CreateGlobalXRef();
    // The object number has to be taken now, because creating the profile object below raises the
    // count.
    const int number = GlobalXRefCount() - 1;
    TPDFDictionary &dict = xref.Dict();
    dict.AddName("Type", "OutputIntent");
    dict.AddName("S", subtype);
    dict.AddString("OutputConditionIdentifier", identifier);
    if (!info.empty())
        dict.AddString("Info", info);
    if (!profile.empty()) {
        TPDFXRef &profileRef = CreateGlobalXRef();
        // The component count is fixed, so a profile passed in must describe a three-component
        // colour space.
        profileRef.Dict().AddInteger("N", 3);
        profileRef.CreateStream().AddOwnedItem(std::make_unique<TPDFMemoryStream>(this, profile));
        dict.AddReference("DestOutputProfile", GlobalXRefCount() - 1);
    }
    TPDFDictionary &catalog = GlobalXRefs(FCatalogue).Dict();
    // The first intent creates the catalog's array; later ones are appended to it.
    auto *intents = dynamic_cast<TPDFArray *>(catalog.FindValue("OutputIntents"));
    if (!intents)
        intents = &catalog.AddArray("OutputIntents");
    intents->AddReference(number);
}

void TPDFDocument::AddPDFA1sRGBOutputIntent() {
    // Built on the first call and shared by all documents afterwards.
    static const TBytes profile = BuildSRGBProfile();
    AddOutputIntent("GTS_PDFA1", "Custom", "sRGB", profile);
}

} // namespace qx
