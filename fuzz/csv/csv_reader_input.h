// One fuzz input for the CSV reader: the first byte picks the delimiter, the rest is the file.
// It is split into records in memory, every cell put through the typed parsers and the column
// inference, and then read as a file by the dataset, every field of every record in every form.
#pragma once

#include "core/stream.h"
#include "data/csv/csvdataset.h"
#include "data/csv/csvreader.h"
#include "data/csv/csvvalues.h"

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace qx::fuzz {

inline void SplitAndParse(const TBytes &text, char delimiter) {
    TMemoryStream stream(text);
    TCSVReader reader(stream, delimiter);
    TCSVRecord record;
    std::vector<TCSVColumnGuess> guesses;
    try {
        while (reader.ReadRecord(record)) {
            if (guesses.size() < size_t(record.Count()))
                guesses.resize(size_t(record.Count()));
            for (int i = 0; i < record.Count(); ++i) {
                const std::string_view cell = record.Cell(i);
                int64_t integer;
                double number;
                int decimals;
                TDateTime date;
                bool flag;
                ParseCSVInteger(cell, integer);
                ParseCSVFloat(cell, number, decimals);
                ParseCSVDate(cell, date);
                ParseCSVDateTime(cell, date);
                ParseCSVBoolean(cell, flag);
                guesses[size_t(i)].Add(cell);
            }
        }
    } catch (const ECSVSyntaxError &) {
    }
    for (const TCSVColumnGuess &guess : guesses)
        (void)guess.Type();
}

inline void ReadAsDataSet(const TBytes &text) {
    const std::filesystem::path path = std::filesystem::temp_directory_path() /
                                       ("qx_csv_fuzz_" + std::to_string(::getpid()) + ".csv");
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char *>(text.data()), std::streamsize(text.size()));
    }
    TCSVDataSet dataSet;
    dataSet.SetName("fuzz");
    dataSet.SetFileName(path.string());
    try {
        dataSet.Open();
        for (int pass = 0; pass < 2; ++pass) {
            for (dataSet.First(); !dataSet.Eof(); dataSet.Next())
                for (int i = 0; i < dataSet.FieldCount(); ++i) {
                    const TField &field = dataSet.Fields(i);
                    (void)field.Value();
                    (void)field.AsString();
                }
        }
        dataSet.Close();
    } catch (const EDatabaseError &) {
    }
    std::filesystem::remove(path);
}

inline void RunReaderInput(const uint8_t *data, size_t size) {
    if (size == 0)
        return;
    static const char delimiters[] = {',', ';', '\t', '|'};
    const char delimiter = delimiters[data[0] % 4];
    const TBytes text(data + 1, data + size);
    SplitAndParse(text, delimiter);
    if (delimiter == ',')
        ReadAsDataSet(text);
}

} // namespace qx::fuzz
