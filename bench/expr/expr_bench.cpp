// Typical report expressions: parsed once and evaluated per record. Field values come from
// value handlers, as a report's data fields do; the record changes on every evaluation. The
// numeric expressions also run through muparser over the same variables, in this binary, and
// the ratios are printed after the table.
#include "expr/expr.h"

#include "../common/ratio_reporter.h"

#include <benchmark/benchmark.h>
#include <muParser.h>

#include <string>
#include <vector>

namespace {

// The current record of a small table; the handlers read it. The records are made up front,
// so moving to the next one costs next to nothing inside the timed loops.
struct Record {
    int64_t Id = 1;
    double Amount = 0;
    double Qty = 0;
    double Price = 0;
    std::string Name;
    std::string City;
};

std::vector<Record> MakeTable() {
    static const char *const kNames[] = {"Anna Müller",  "Jürgen García", "Zoë Dubois",
                                         "Søren Jensen", "Ólafur Costa",  "Amélie Petit"};
    static const char *const kCities[] = {"Zürich", "Lyon", "Malmö", "København", "Genève"};
    std::vector<Record> table(1024);
    for (int64_t i = 0; i < int64_t(table.size()); ++i) {
        Record &r = table[size_t(i)];
        r.Id = i + 1;
        r.Amount = double((i * 7919) % 1000000) / 100.0;
        r.Qty = double(1 + i % 48);
        r.Price = 0.99 + double((i * 37) % 49901) / 100.0;
        r.Name = kNames[i % 6];
        r.City = kCities[i % 5];
    }
    return table;
}

const std::vector<Record> gTable = MakeTable();
const Record *gCurrent = &gTable[0];

struct Cursor {
    size_t At = 0;
    void Next() { gCurrent = &gTable[++At & 1023]; }
};

void AddFields(qx::TQXExprIdentifierDefs &ids) {
    using qx::TQXExpressionResult;
    using qx::TResultType;
    ids.AddVariable(
        "ID", TResultType::rtInteger,
        +[](TQXExpressionResult &r, const std::string &) { r.ResInteger = gCurrent->Id; });
    ids.AddVariable(
        "AMOUNT", TResultType::rtFloat,
        +[](TQXExpressionResult &r, const std::string &) { r.ResFloat = gCurrent->Amount; });
    ids.AddVariable(
        "QTY", TResultType::rtFloat,
        +[](TQXExpressionResult &r, const std::string &) { r.ResFloat = gCurrent->Qty; });
    ids.AddVariable(
        "PRICE", TResultType::rtFloat,
        +[](TQXExpressionResult &r, const std::string &) { r.ResFloat = gCurrent->Price; });
    ids.AddVariable(
        "NAME", TResultType::rtString,
        +[](TQXExpressionResult &r, const std::string &) { r.ResString = gCurrent->Name; });
    ids.AddVariable(
        "CITY", TResultType::rtString,
        +[](TQXExpressionResult &r, const std::string &) { r.ResString = gCurrent->City; });
}

struct Case {
    const char *Name;
    const char *Ours;
    const char *MuParser; // nullptr: no muparser counterpart
};

const Case kCases[] = {
    {"compare", "AMOUNT >= 5000.0", nullptr},
    {"concat", "uppercase(NAME) + ', ' + copy(CITY, 1, 3) + ' #' + inttostr(ID)", nullptr},
    {"num_linear", "QTY * PRICE + AMOUNT", "QTY * PRICE + AMOUNT"},
    {"num_nested", "(QTY + PRICE) * (AMOUNT - QTY) / PRICE",
     "(QTY + PRICE) * (AMOUNT - QTY) / PRICE"},
    {"num_funcs", "sin(QTY) * cos(PRICE) + sqrt(AMOUNT)", "sin(QTY) * cos(PRICE) + sqrt(AMOUNT)"},
    {"num_compare", "QTY * PRICE > AMOUNT", "QTY * PRICE > AMOUNT"},
    // The two number patterns of a listing's price columns.
    {"format_price", "formatfloat('0.00', PRICE)", nullptr},
    {"format_amount", "formatfloat('#,##0.00;(#,##0.00);-', QTY * PRICE)", nullptr},
};

void OurParser(qx::TQXExpressionParser &parser) {
    parser.SetBuiltIns(qx::AllBuiltInCategories);
    AddFields(parser.Identifiers());
}

void BM_QxEval(benchmark::State &state, const Case *c) {
    qx::TQXExpressionParser parser;
    OurParser(parser);
    parser.SetExpression(c->Ours);
    qx::TQXExpressionResult result;
    Cursor cursor;
    for (auto _ : state) {
        cursor.Next();
        parser.EvaluateExpression(result);
        benchmark::DoNotOptimize(result);
    }
}

// Parse and type-check a new text, then evaluate it once (muparser parses on the first
// evaluation, so both sides do the same work).
void BM_QxParse(benchmark::State &state, const Case *c) {
    qx::TQXExpressionParser parser;
    OurParser(parser);
    const std::string texts[2] = {c->Ours, std::string(c->Ours) + " "};
    qx::TQXExpressionResult result;
    int64_t i = 0;
    for (auto _ : state) {
        parser.SetExpression(texts[++i & 1]);
        parser.EvaluateExpression(result);
        benchmark::DoNotOptimize(result);
    }
}

struct MuVars {
    double Qty = 0, Price = 0, Amount = 0;
    void Bind(mu::Parser &p) {
        p.DefineVar("QTY", &Qty);
        p.DefineVar("PRICE", &Price);
        p.DefineVar("AMOUNT", &Amount);
    }
    void Load() {
        Qty = gCurrent->Qty;
        Price = gCurrent->Price;
        Amount = gCurrent->Amount;
    }
};

void BM_MuEval(benchmark::State &state, const Case *c) {
    mu::Parser parser;
    MuVars vars;
    vars.Bind(parser);
    parser.SetExpr(c->MuParser);
    parser.Eval();
    Cursor cursor;
    for (auto _ : state) {
        cursor.Next();
        vars.Load();
        benchmark::DoNotOptimize(parser.Eval());
    }
}

void BM_MuParse(benchmark::State &state, const Case *c) {
    mu::Parser parser;
    MuVars vars;
    vars.Bind(parser);
    const std::string texts[2] = {c->MuParser, std::string(c->MuParser) + " "};
    int64_t i = 0;
    for (auto _ : state) {
        parser.SetExpr(texts[++i & 1]);
        benchmark::DoNotOptimize(parser.Eval());
    }
}

// The per-record aggregate step of a footer's sum: take the record's value into the total.
void BM_QxAggregateUpdate(benchmark::State &state, const char *text) {
    qx::TQXExpressionParser parser;
    OurParser(parser);
    parser.SetExpression(text);
    qx::TQXExprNodePtr node;
    parser.ExtractNode(node);
    node->InitAggregate();
    Cursor cursor;
    for (auto _ : state) {
        cursor.Next();
        node->UpdateAggregate();
    }
    qx::TQXExpressionResult total;
    node->GetNodeValue(total);
    benchmark::DoNotOptimize(total);
}

// Moving the record is part of every loop above; this is its cost alone.
void BM_CursorNext(benchmark::State &state) {
    Cursor cursor;
    for (auto _ : state) {
        cursor.Next();
        benchmark::DoNotOptimize(gCurrent);
    }
}

} // namespace

int main(int argc, char **argv) {
    qx::bench::RatioReporter reporter;
    benchmark::RegisterBenchmark("BM_CursorNext", BM_CursorNext);
    for (const Case &c : kCases) {
        const std::string name = c.Name;
        benchmark::RegisterBenchmark(("BM_QxEval/" + name).c_str(), BM_QxEval, &c);
        if (c.MuParser) {
            benchmark::RegisterBenchmark(("BM_MuParserEval/" + name).c_str(), BM_MuEval, &c);
            reporter.AddPair("BM_QxEval/" + name, "BM_MuParserEval/" + name);
        }
    }
    for (const Case &c : kCases) {
        const std::string name = c.Name;
        benchmark::RegisterBenchmark(("BM_QxParse/" + name).c_str(), BM_QxParse, &c);
        if (c.MuParser) {
            benchmark::RegisterBenchmark(("BM_MuParserParse/" + name).c_str(), BM_MuParse, &c);
            reporter.AddPair("BM_QxParse/" + name, "BM_MuParserParse/" + name);
        }
    }
    benchmark::RegisterBenchmark("BM_QxAggregateUpdate/sum", BM_QxAggregateUpdate, "sum(AMOUNT)");
    benchmark::RegisterBenchmark("BM_QxAggregateUpdate/sum_product", BM_QxAggregateUpdate,
                                 "sum(QTY * PRICE)");
    benchmark::RegisterBenchmark("BM_QxAggregateUpdate/avg", BM_QxAggregateUpdate, "avg(AMOUNT)");
    return qx::bench::RunWithRatios(argc, argv, reporter);
}
