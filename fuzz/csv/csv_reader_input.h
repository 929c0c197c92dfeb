// One fuzz input for the CSV reader: the first byte picks the delimiter (and a block size and
// worker count for the chunked reading), the rest is the file. It is split into records in
// memory, every cell put through the typed parsers and the column inference; split again in
// chunks of whole records, which must give the same records, rows and errors; and then read as
// a file by the dataset, every field of every record in every form.
#pragma once

#include "core/stream.h"
#include "data/csv/csvchunks.h"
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

// Records and syntax errors as text ("row:cell|cell", "row!reason"), reading on after errors
// as the dataset does; rows shifted by rowOffset.
inline void CollectEvents(TCSVReader &reader, int64_t rowOffset, std::vector<std::string> &out) {
    TCSVRecord record;
    for (;;) {
        try {
            if (!reader.ReadRecord(record))
                return;
        } catch (const ECSVSyntaxError &e) {
            out.push_back(std::to_string(e.Row() + rowOffset) + "!" + e.Reason());
            continue;
        }
        std::string event = std::to_string(record.Row + rowOffset) + ":";
        for (int i = 0; i < record.Count(); ++i)
            event.append(i ? "|" : "").append(record.Cell(i));
        out.push_back(event);
    }
}

struct TChunkEvents {
    std::vector<std::string> Events;
    int64_t Lines = 0;
    int64_t Index = 0;
};

inline std::vector<std::string> WholeEvents(const TBytes &text, char delimiter) {
    std::vector<std::string> events;
    TMemoryStream stream(text);
    TCSVReader reader(stream, delimiter);
    CollectEvents(reader, 0, events);
    return events;
}

// The events of `text` read in chunks of whole records, rows shifted to the file's lines.
struct TChunkedEvents {
    std::vector<std::string> Events;
    bool FirstChunkEmpty = false;
};

inline TChunkedEvents ChunkedEvents(const TBytes &text, char delimiter, size_t blockSize,
                                    int workers) {
    TMemoryStream stream(text);
    TCSVChunkPipeline<TChunkEvents> pipeline(
        stream, delimiter, blockSize, workers,
        [delimiter](const TCSVChunk &chunk, TChunkEvents &result) {
            TCSVReader reader(chunk.Text(), delimiter);
            result.Events.clear();
            CollectEvents(reader, 0, result.Events);
            result.Lines = reader.Line() - 1;
            result.Index = chunk.Index;
        });
    TChunkedEvents chunked;
    TChunkEvents chunk;
    int64_t line = 1;
    while (pipeline.Next(chunk)) {
        if (chunk.Index == 0 && chunk.Events.empty())
            chunked.FirstChunkEmpty = true;
        for (const std::string &event : chunk.Events) {
            const size_t end = event.find_first_of(":!");
            chunked.Events.push_back(std::to_string(std::stoll(event.substr(0, end)) + line - 1) +
                                     event.substr(end));
        }
        line += chunk.Lines;
    }
    return chunked;
}

inline void CheckChunkedSplit(const TBytes &text, char delimiter, size_t blockSize, int workers) {
    const std::vector<std::string> whole = WholeEvents(text, delimiter);
    const TChunkedEvents chunked = ChunkedEvents(text, delimiter, blockSize, workers);
    // The first chunk holds the first record, if there is one.
    if (chunked.FirstChunkEmpty && !whole.empty())
        __builtin_trap();
    if (chunked.Events != whole)
        __builtin_trap();
}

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
    CheckChunkedSplit(text, delimiter, 4 + (data[0] >> 2) % 32, data[0] & 0x80 ? 2 : 0);
    if (delimiter == ',')
        ReadAsDataSet(text);
}

} // namespace qx::fuzz
