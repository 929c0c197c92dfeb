// Small designs for the command-line tests of the data sources, and what a run printed, read
// back from its prepared-report dump.
#pragma once

#include "cli_support.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <string>
#include <vector>

namespace qx::test_support {

// One memo per text, side by side.
inline nlohmann::json Memos(const std::vector<std::string> &texts) {
    nlohmann::json children = nlohmann::json::object();
    for (size_t i = 0; i < texts.size(); ++i)
        children[std::to_string(i)] = {
            {"Memo",
             {{"Name", "Cell" + std::to_string(i)},
              {"Layout", {{"Left", 30 * i}, {"Top", 0}, {"Width", 30}, {"Height", 5}}},
              {"Text", texts[i]}}}};
    return children;
}

inline nlohmann::json Band(const std::string &type, const std::string &name,
                           const std::vector<std::string> &texts) {
    return {{type,
             {{"Name", name},
              {"Layout", {{"Left", 0}, {"Top", 0}, {"Width", 180}, {"Height", 6}}},
              {"Children", Memos(texts)}}}};
}

// A design of the given bands on one A4 page, with the given report variables.
inline std::string Design(const std::vector<nlohmann::json> &bands,
                          const nlohmann::json &variables = nlohmann::json::object()) {
    nlohmann::json children = nlohmann::json::object();
    for (size_t i = 0; i < bands.size(); ++i)
        children[std::to_string(i)] = bands[i];
    nlohmann::json report = {
        {"Name", "Listing"},
        {"Pages",
         {{"0",
           {{"Name", "Page1"},
            {"PageSize.PaperName", "A4"},
            {"PageSize.Width", 210},
            {"PageSize.Height", 297},
            {"Margins", {{"Top", 10}, {"Left", 10}, {"Bottom", 10}, {"Right", 10}}},
            {"FontName", "LiberationSans"},
            {"FontSize", 8},
            {"Children", children}}}}}};
    if (!variables.empty())
        report["Variables"] = variables;
    return nlohmann::json{{"Report", report}}.dump(1);
}

// A data band named Rows over the source, printing the texts.
inline nlohmann::json RowsBand(const std::string &source, const std::vector<std::string> &texts) {
    nlohmann::json band = Band("DataBand", "Rows", texts);
    band["DataBand"]["Data"] = source;
    return band;
}

inline std::string ListingDesign(const std::string &source, const std::vector<std::string> &texts) {
    return Design({RowsBand(source, texts)});
}

// The printed bands copied from the design bands of those names, in print order, each as its
// memo texts joined by "|", after its band's name and ":" when there are several names.
inline std::vector<std::string> PrintedBands(const fs::path &dump,
                                             const std::vector<std::string> &bandNames) {
    std::vector<std::string> rows;
    const nlohmann::json prepared = nlohmann::json::parse(ReadFile(dump));
    for (const auto &page : prepared["pages"])
        for (const auto &band : page["bands"]) {
            const std::string name = band["source"];
            if (std::find(bandNames.begin(), bandNames.end(), name) == bandNames.end())
                continue;
            std::string row;
            for (const auto &element : band["elements"])
                row += (row.empty() ? "" : "|") + element.value("text", std::string());
            rows.push_back(bandNames.size() > 1 ? name + ":" + row : row);
        }
    return rows;
}

inline std::vector<std::string> PrintedRows(const fs::path &dump,
                                            const std::string &bandName = "Rows") {
    return PrintedBands(dump, {bandName});
}

// A shell word holding text exactly, single quotes included.
inline std::string ShellQuote(const std::string &text) {
    std::string quoted = "'";
    for (const char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

inline void WriteText(const fs::path &path, const std::string &text) {
    std::ofstream(path, std::ios::binary) << text;
}

// The lines of a text, without empty ones.
inline std::vector<std::string> Lines(const std::string &text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (!line.empty())
            lines.push_back(line);
    return lines;
}

// No PDF and no temporary of one in the folder.
inline bool NoPdfIn(const fs::path &dir) {
    for (const auto &entry : fs::directory_iterator(dir)) {
        const std::string name = entry.path().filename().string();
        if (entry.path().extension() == ".pdf" || name.find(".tmp") != std::string::npos)
            return false;
    }
    return true;
}

} // namespace qx::test_support
