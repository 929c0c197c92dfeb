// Pictures from a table's binary memo field and check boxes over its fields, through the
// command-line program. python3-dbf writes the table (with PNGs made by plain zlib), poppler's
// pdfimages reads the drawn images back.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string ReadFile(const fs::path &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string Quote(const std::string &s) {
    return "'" + s + "'";
}

// Runs `command` in `dir`; returns its exit status, standard output in `out`.
int Shell(const std::string &command, const fs::path &dir, std::string &out) {
    const fs::path file = dir / "shell-out.txt";
    const std::string full =
        "cd " + Quote(dir.string()) + " && " + command + " >" + Quote(file.string()) + " 2>&1";
    const int raw = std::system(full.c_str());
    out = ReadFile(file);
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

struct TRecord {
    const char *Name;
    double Amount;
    int Red, Green, Blue; // every pixel of the record's picture
    int Width, Height;
    bool Checked; // [master.AMT] > 1
    std::tuple<int, int, int, int, int> Picture() const {
        return {Red, Green, Blue, Width, Height};
    }
};

// A table "pics.dbf" (Visual FoxPro, binary memo PIC) with one row per record.
std::string TableScript(const std::vector<TRecord> &records) {
    std::string rows;
    for (const TRecord &r : records)
        rows += "    ('" + std::string(r.Name) + "', " + std::to_string(r.Amount) + ", png(" +
                std::to_string(r.Width) + ", " + std::to_string(r.Height) + ", (" +
                std::to_string(r.Red) + ", " + std::to_string(r.Green) + ", " +
                std::to_string(r.Blue) + "))),\n";
    return "import dbf, struct, zlib\n"
           "def chunk(kind, data):\n"
           "    return struct.pack('>I', len(data)) + kind + data + "
           "struct.pack('>I', zlib.crc32(kind + data))\n"
           "def png(w, h, rgb):\n"
           "    raw = b''.join(b'\\x00' + bytes(rgb) * w for _ in range(h))\n"
           "    return (b'\\x89PNG\\r\\n\\x1a\\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', w, h, "
           "8, "
           "2, 0, 0, 0))\n"
           "            + chunk(b'IDAT', zlib.compress(raw)) + chunk(b'IEND', b''))\n"
           "t = dbf.Table('pics.dbf', 'name C(10); amt N(8,2); pic M binary', dbf_type='vfp')\n"
           "t.open(dbf.READ_WRITE)\n"
           "for row in [\n" +
           rows +
           "]:\n"
           "    t.append(row)\n"
           "t.close()\n";
}

// One data band over "master": the picture of field PIC and a check box over AMT.
const char *cDesign = R"({"Report": {"Name": "Pictures", "Pages": {"0": {
  "Name": "Page1",
  "Children": {"0": {"DataBand": {
    "Name": "Records", "Data": "master",
    "Layout": {"Left": 0, "Top": 0, "Width": 180, "Height": 12},
    "Children": {
      "0": {"Image": {"Name": "Photo", "FieldName": "PIC", "Stretched": true,
                      "Layout": {"Left": 0, "Top": 1, "Width": 10, "Height": 10}}},
      "1": {"Checkbox": {"Name": "Large", "Expression": "[master.AMT] > 1",
                         "Layout": {"Left": 20, "Top": 1, "Width": 4, "Height": 4}}}}}}}}}}})";

struct TDrawnImage {
    int Width = 0, Height = 0, Object = 0;
};

// The rows of `pdfimages -list`, in drawing order.
std::vector<TDrawnImage> DrawnImages(const std::string &list) {
    std::vector<TDrawnImage> images;
    std::istringstream in(list);
    std::string line;
    std::getline(in, line);
    std::getline(in, line); // header and rule
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string page, num, type, color, comp, bpc, enc, interp;
        TDrawnImage image;
        fields >> page >> num >> type >> image.Width >> image.Height >> color >> comp >> bpc >>
            enc >> interp >> image.Object;
        if (fields)
            images.push_back(image);
    }
    return images;
}

// The first pixel of a binary PPM file written by pdfimages.
std::tuple<int, int, int> FirstPixel(const fs::path &ppm) {
    std::istringstream in(ReadFile(ppm));
    std::string magic;
    int width = 0, height = 0, maxValue = 0;
    in >> magic >> width >> height >> maxValue;
    in.get();
    const int r = in.get(), g = in.get(), b = in.get();
    return {r, g, b};
}

} // namespace

TEST(CliPictures, DataBandDrawsEachRecordsPictureAndCheckState) {
    const std::vector<TRecord> records = {
        {"red", 0.5, 255, 0, 0, 2, 3, false},
        {"blue", 2.5, 0, 0, 255, 4, 1, true},
        {"red again", 1, 255, 0, 0, 2, 3, false}, // the same picture: stored once
        {"green", 3, 0, 160, 0, 2, 3, true},      // same size as red, other pixels
    };
    const fs::path dir = fs::path(::testing::TempDir()) / "qx_cli_pictures";
    fs::remove_all(dir);
    fs::create_directories(dir / "fonts");
    std::ofstream(dir / "table.py") << TableScript(records);
    std::ofstream(dir / "design.json") << cDesign;
    std::string out;
    ASSERT_EQ(Shell("/usr/bin/python3 table.py", dir, out), 0) << out;

    ASSERT_EQ(Shell(Quote(QX_CLI_PATH) + " --design design.json --table master=pics.dbf --fonts "
                                         "fonts --output out.pdf --dump-prepared prepared.json",
                    dir, out),
              0)
        << out;
    EXPECT_EQ(Shell("qpdf --check out.pdf", dir, out), 0) << out;
    ASSERT_EQ(Shell("pdfimages -list out.pdf", dir, out), 0) << out;
    const std::vector<TDrawnImage> drawn = DrawnImages(out);
    ASSERT_EQ(drawn.size(), 2 * records.size()) << out;
    ASSERT_EQ(Shell("pdfimages out.pdf img", dir, out), 0) << out;
    const nlohmann::json prepared = nlohmann::json::parse(ReadFile(dir / "prepared.json"));
    const nlohmann::json &bands = prepared["pages"][0]["bands"];
    ASSERT_EQ(bands.size(), records.size());

    std::map<std::tuple<int, int, int, int, int>, int> objectOfPicture;
    std::set<int> pictureObjects;
    for (size_t i = 0; i < records.size(); ++i) {
        const TRecord &r = records[i];
        SCOPED_TRACE(r.Name);
        const TDrawnImage &picture = drawn[2 * i];
        const TDrawnImage &box = drawn[2 * i + 1];
        EXPECT_EQ(picture.Width, r.Width);
        EXPECT_EQ(picture.Height, r.Height);
        char ppm[32];
        std::snprintf(ppm, sizeof ppm, "img-%03zu.ppm", 2 * i);
        EXPECT_EQ(FirstPixel(dir / ppm), std::make_tuple(r.Red, r.Green, r.Blue));
        // The built-in pictures: checked 118 x 118, unchecked 119 x 118.
        EXPECT_EQ(box.Width, r.Checked ? 118 : 119);
        EXPECT_EQ(box.Height, 118);
        EXPECT_EQ(bands[i]["elements"][1]["checked"], r.Checked);
        // Equal pictures share one image object.
        EXPECT_EQ(objectOfPicture.emplace(r.Picture(), picture.Object).first->second,
                  picture.Object);
        pictureObjects.insert(picture.Object);
    }
    // Three different pictures: one object each.
    EXPECT_EQ(objectOfPicture.size(), 3u);
    EXPECT_EQ(pictureObjects.size(), 3u);
}
