// The JSON and XML forms of records against the bare libraries, on the same
// text in the same run: JSON write and read through CHIntent against JsonCpp
// alone, XML read against a bare QXmlStreamReader loop. The ratios are printed
// at the end. On a busy machine run it as
//   bench_records --benchmark_repetitions=10 --benchmark_enable_random_interleaving=true
// and the ratios are taken from the medians.
#include "CHIntent.h"

#include <QXmlStreamReader>
#include <benchmark/benchmark.h>
#include <json/json.h>

#include <map>
#include <set>
#include <memory>

namespace {

constexpr int kTargetBytes = 1024 * 1024;

// A task-queue document of about 1 MB: many items, each with strings, numbers,
// flags, a string list and a nested result.
const QString& jsonText()
{
    // Built on the first call and kept for the whole run, so the readers and writers of both sides
    // start from the same document.
    static const QString text = [] {
        CHIntent root("anonymous");
        root.amm("@odata.id", "/redfish/v1/UpdateService/UpdateTaskQueue/");
        // The last letter lies outside ASCII, so the document is more than plain ASCII text for
        // the writer to handle.
        root.amm("Name", QStringLiteral("Component Update Task Queue \u00e9"));
        HIntentList items;
        // The items join the root only after the loop, so the root's own JSON stays short here and
        // each item is estimated at 440 characters. The loop therefore ends after roughly 2,380
        // items (1,048,576 / 440), and the real size depends on how long the items turn out.
        for (int i = 0; root.toJsonFromHIntent().size() + items.size() * 440 < kTargetBytes; ++i) {
            HSharedPtr item(new CHIntent("Members"));
            item->amm("@odata.id", QStringLiteral("/redfish/v1/UpdateService/UpdateTaskQueue/%1/").arg(i));
            item->amm("Id", QString::number(i));
            // The quotes and the tab must be escaped in JSON, as must the line break in ResultLog,
            // so reading and writing both go through their escape handling.
            item->amm("Name", QStringLiteral("Firmware update \"%1\" for the NIC\tport").arg(i));
            item->amm("Command", "ApplyUpdate");
            item->amm("Component", QStringLiteral("/redfish/v1/UpdateService/ComponentRepository/%1/").arg(i * 7919));
            item->amm("Filename", QStringLiteral("firmware-nic-%1.fwpkg").arg(i));
            // Every third item, starting with item 0, is Complete; the others are Pending.
            item->amm("State", i % 3 ? "Pending" : "Complete");
            item->amm("UpdatableBy", QStringList{"Bmc", "Uefi", "RuntimeAgent"});
            item->amm("TPMOverride", i % 2 == 0);
            item->amm("SizeBytes", 4194304LL + i);
            // Multiples of a quarter are exact in binary, for example 0.75 for item 3, so the
            // number has a short decimal form.
            item->amm("Elapsed", 0.25 * i);
            item->amm("ResultLog", QStringLiteral("line one\nline two of item %1").arg(i));
            CHIntent result("Result");
            result.amm("MessageId", "Success");
            item->amm("Result", &result, false);
            items.append(item);
        }
        root.amm("Members", items, false);
        root.amm("Members@odata.count", static_cast<long long>(items.size()));
        return root.toJsonFromHIntent();
    }();
    return text;
}

// JsonCpp parses bytes while CHIntent takes a QString. The conversion is done once here, outside
// the timed loops, so that it is not charged to JsonCpp.
const std::string& jsonUtf8()
{
    static const std::string utf8 = jsonText().toStdString();
    return utf8;
}

std::unique_ptr<Json::CharReader> jsonCppReader()
{
    Json::CharReaderBuilder builder;
    // Gives JsonCpp the same nesting limit as CHIntent, so both parsers accept documents up to a
    // like depth.
    builder.settings_["stackLimit"] = CHIntent::kMaxJsonDepth;
    return std::unique_ptr<Json::CharReader>(builder.newCharReader());
}

// The reader is made once and reused, but the tree is new in each iteration, so its release is
// timed along with the parse. The CHIntent side also drops its result each time.
void JsonRead_JsonCpp(benchmark::State& state)
{
    const std::string& text = jsonUtf8();
    const auto reader = jsonCppReader();
    for (auto _ : state) {
        Json::Value root;
        std::string errors;
        benchmark::DoNotOptimize(reader->parse(text.data(), text.data() + text.size(), &root, &errors));
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}

void JsonRead_CHIntent(benchmark::State& state)
{
    const QString& text = jsonText();
    for (auto _ : state)
        benchmark::DoNotOptimize(CHIntent::toHIntentFromJson(text));
    // The rate uses the UTF-8 size although the input is a QString, so that bytes per second
    // compare directly with the JsonCpp figure.
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(jsonUtf8().size()));
}

void JsonWrite_JsonCpp(benchmark::State& state)
{
    Json::Value root;
    std::string errors;
    // Parsing happens before the loop, so only the writing is timed.
    jsonCppReader()->parse(jsonUtf8().data(), jsonUtf8().data() + jsonUtf8().size(), &root, &errors);
    Json::StreamWriterBuilder builder;
    // An empty indentation makes JsonCpp write compact text without line breaks; its default would
    // add tabs and newlines to the work.
    builder["indentation"] = "";
    for (auto _ : state)
        benchmark::DoNotOptimize(Json::writeString(builder, root));
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(jsonUtf8().size()));
}

void JsonWrite_CHIntent(benchmark::State& state)
{
    // The record is dereferenced in the loop without a check, so the document must parse.
    const HSharedPtr record = CHIntent::toHIntentFromJson(jsonText());
    for (auto _ : state)
        benchmark::DoNotOptimize(record->toJsonFromHIntent());
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(jsonUtf8().size()));
}

// A combined engine report of about 1 MB, in the shape the engine writes:
// nested elements with text, lists of components, few attributes.
const QString& xmlText()
{
    static const QString text = [] {
        QString s = QStringLiteral("<?xml version=\"1.0\"?>\n<combinedreport version=\"2.1\">\n"
                                   " <updatetobeappliedreport>\n  <system>\n   <needs_install>\n");
        // Unlike the JSON loop this tests the real length, so the text passes 1,048,576 characters
        // by less than one component before the closing tags are added. The single arg call fills
        // all three %1 markers: component 5 gets cp5.zip, NIC 5 and version 2.5. The &amp; entity
        // and the empty installedversion element give the parsers more than plain text.
        for (int i = 0; s.size() < kTargetBytes; ++i)
            s += QStringLiteral("    <component>\n"
                                "     <filename>cp%1.zip</filename>\n"
                                "     <name>System ROM &amp; NIC %1</name>\n"
                                "     <version>2.%1</version>\n"
                                "     <installedversion/>\n"
                                "     <reboot_required>Yes</reboot_required>\n"
                                "     <typeofcomponent>Firmware</typeofcomponent>\n"
                                "    </component>\n")
                     .arg(i);
        s += QStringLiteral("   </needs_install>\n  </system>\n </updatetobeappliedreport>\n</combinedreport>\n");
        return s;
    }();
    return text;
}

// The least a reader can do: it visits each token and builds no tree. Names, attributes and text
// are touched and summed into seen, which DoNotOptimize keeps alive so the loop cannot be dropped.
void XmlRead_QXmlStreamReader(benchmark::State& state)
{
    const QString& text = xmlText();
    for (auto _ : state) {
        QXmlStreamReader reader(text);
        qint64 seen = 0;
        // atEnd also turns true after a parse error, so a malformed text ends the loop as well.
        while (!reader.atEnd()) {
            switch (reader.readNext()) {
            case QXmlStreamReader::StartElement:
                seen += reader.name().size() + reader.attributes().size();
                break;
            case QXmlStreamReader::Characters:
                seen += reader.text().size();
                break;
            default:
                break;
            }
        }
        benchmark::DoNotOptimize(seen);
    }
    // The XML text is pure ASCII, so its count of characters equals its count of UTF-8 bytes.
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}

void XmlRead_CHIntent(benchmark::State& state)
{
    const QString& text = xmlText();
    for (auto _ : state)
        benchmark::DoNotOptimize(CHIntent::toHIntentFromNormalXML(text));
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}

// The function names become the keys of RatioReporter, so renaming one also means changing the
// strings passed to printRatio in main.
BENCHMARK(JsonRead_JsonCpp)->Unit(benchmark::kMillisecond);
BENCHMARK(JsonRead_CHIntent)->Unit(benchmark::kMillisecond);
BENCHMARK(JsonWrite_JsonCpp)->Unit(benchmark::kMillisecond);
BENCHMARK(JsonWrite_CHIntent)->Unit(benchmark::kMillisecond);
BENCHMARK(XmlRead_QXmlStreamReader)->Unit(benchmark::kMillisecond);
BENCHMARK(XmlRead_CHIntent)->Unit(benchmark::kMillisecond);

// Prints as usual and keeps each benchmark's time for the ratios.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        // The base class does the console output; without this call the usual table would vanish.
        ConsoleReporter::ReportRuns(runs);
        // With repetitions the median stands for the benchmark.
        for (const Run& run : runs) {
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            // A single run is stored only while no median is known, and a median always replaces
            // what is there. With repetitions of 10, 11 and 14 ms the 14 is stored last, then the
            // median 11 takes its place and stays.
            if (median || (run.run_type == Run::RT_Iteration && !m_medians.count(run.run_name.function_name)))
                m_times[run.run_name.function_name] = run.GetAdjustedRealTime();
            if (median)
                m_medians.insert(run.run_name.function_name);
        }
    }
    void printRatio(const char* label, const char* subject, const char* baseline) const
    {
        const auto s = m_times.find(subject);
        const auto b = m_times.find(baseline);
        // If either benchmark did not run, for example because a filter left it out, no line is
        // printed. 30 ms against 20 ms prints 1.50x, so a value above 1 means the subject is
        // slower.
        if (s != m_times.end() && b != m_times.end() && b->second > 0)
            std::printf("%-12s %s / %s = %.2fx\n", label, subject, baseline, s->second / b->second);
    }

private:
    std::map<std::string, double> m_times; // benchmark -> time of one iteration
    std::set<std::string> m_medians;       // benchmarks whose time is a median
};

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    // Printing the sizes also builds both documents before the first benchmark starts.
    std::printf("JSON document: %zu bytes, XML document: %d characters\n", jsonUtf8().size(), xmlText().size());
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // The ratios can be printed only after the run, because ReportRuns fills the times while the
    // benchmarks execute.
    reporter.printRatio("JSON read", "JsonRead_CHIntent", "JsonRead_JsonCpp");
    reporter.printRatio("JSON write", "JsonWrite_CHIntent", "JsonWrite_JsonCpp");
    reporter.printRatio("XML read", "XmlRead_CHIntent", "XmlRead_QXmlStreamReader");
    benchmark::Shutdown();
    return 0;
}
