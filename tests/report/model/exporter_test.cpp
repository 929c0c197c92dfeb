/*
 * Tests exporters and their manager through a subclass that writes nothing and only records its
 * calls. The manager tests use managers of their own to check registration, lookup and the choice
 * of configuration handler. The others attach the exporter to a report, run it, and look at the
 * recorded state, the events and the attachment after the report is gone. The last test follows an
 * element unknown to the exporter through the shared element factory, which supplies either an
 * image or a direct renderer.
 */
#include "report/model/exporter.h"

#include "core/image.h"
#include "report/model/factory.h"
#include "report/model/modelfixture.h"

#include <gtest/gtest.h>

namespace qx::test {
namespace {

// An exporter that records what it was given.
class TRecordingExporter : public TQXReportExporter {
public:
    using TQXReportExporter::TQXReportExporter;
    std::string ClassName() const override { return "TRecordingExporter"; }
    static TQXReportExporterClass StaticClass() {
        // A single static object, because its address stands for the class: lookups by class and
        // ClassType compare pointers.
        static const TQXReportExporterClassInfo info{
            "TRecordingExporter",
            [](TComponent *owner) -> TQXReportExporter * { return new TRecordingExporter(owner); },
            [] { return std::string("Recording"); },
            TQXReportExporter::DefaultDescription,
            TQXReportExporter::DefaultDefaultExtension,
            TQXReportExporter::DefaultMultiFile,
            TQXReportExporter::NoDefaultConfig};
        return &info;
    }
    TQXReportExporterClass ClassType() const override { return StaticClass(); }

    // Only the rectangle and the size are kept, since the checks do not look at the pixels.
    void RenderImage(const TQXReportRect &rect, TPixelImage &image) override {
        Rect = rect;
        ImageWidth = image.Width();
        ImageHeight = image.Height();
    }

    int Executions = 0;
    TQXReportState StateDuringExecute = TQXReportState::rsDesign;
    TQXReportRect Rect;
    // The value -1 means that no image has arrived, which no real image size can be mistaken for.
    int ImageWidth = -1, ImageHeight = -1;

protected:
    void DoExecute(const TQXReportRTPages &) override {
        ++Executions;
        // Recorded during the call, because the report is back in its design state by the time the
        // test can look.
        StateDuringExecute = Report()->ReportState();
    }
};

// A second kind whose name differs only in letter case, with a default configuration.
struct TOtherExporterInfo {
    static TQXReportExporterClass Class() {
        // There is no creator function: this class is only registered and looked up, never
        // instantiated.
        static const TQXReportExporterClassInfo info{"TOtherExporter",
                                                     nullptr,
                                                     [] { return std::string("RECORDING"); },
                                                     TQXReportExporter::DefaultDescription,
                                                     TQXReportExporter::DefaultDefaultExtension,
                                                     TQXReportExporter::DefaultMultiFile,
                                                     []() -> TQXReportExporterConfigEvent {
                                                         // The outer function returns the handler, and the
                                                         // handler refuses every export by setting cancel.
                                                         return [](TQXReportExportManager *,
                                                                   TQXReportExporter *,
                                                                   bool &cancel) { cancel = true; };
                                                     }};
        return &info;
    }
};

TEST(ExportManagerTest, RegistrationMessagesAndLookup) {
    TQXReportExportManager manager(nullptr);
    EXPECT_THROW_MSG(manager.RegisterExport(nullptr), EReportError,
                     "Attempt to register empty exporter");
    manager.RegisterExport(TRecordingExporter::StaticClass());
    // Names are compared without regard to case, so RECORDING collides with Recording although the
    // classes differ. The count of 1 shows that the first registration survives.
    EXPECT_THROW_MSG(manager.RegisterExport(TOtherExporterInfo::Class()), EReportError,
                     "Attempt to register duplicate exporter: \"RECORDING\"");
    EXPECT_EQ(manager.ExporterCount(), 1);
    EXPECT_EQ(manager.IndexOfExporter("recording"), 0);
    EXPECT_EQ(manager.IndexOfExporter(TRecordingExporter::StaticClass()), 0);
    // Lookup by class ignores the name, so the second class is not found even though its name
    // would match.
    EXPECT_EQ(manager.IndexOfExporter(TOtherExporterInfo::Class()), -1);
    EXPECT_EQ(manager.Exporter(0), TRecordingExporter::StaticClass());
    // Removing a class that is not registered does nothing; in particular it does not remove the
    // entry with the matching name.
    manager.UnregisterExport(TOtherExporterInfo::Class());
    EXPECT_EQ(manager.ExporterCount(), 1);
    manager.UnregisterExport(TRecordingExporter::StaticClass());
    EXPECT_EQ(manager.ExporterCount(), 0);
    // The global manager is one shared object, not a new one for each call.
    EXPECT_EQ(ReportExportManager(), ReportExportManager());
}

TEST(ExportManagerTest, ConfigHandlerPrecedence) {
    TQXReportExportManager manager(nullptr);
    manager.RegisterExport(TRecordingExporter::StaticClass());
    TRecordingExporter exporter(nullptr);
    EXPECT_TRUE(manager.ConfigExporter(&exporter)); // no handler at all
    int fallbackCalls = 0;
    manager.OnConfigCallback = [&](TQXReportExportManager *, TQXReportExporter *, bool &cancel) {
        ++fallbackCalls;
        cancel = true;
    };
    // The general handler sets cancel, and ConfigExporter reports that as false.
    EXPECT_FALSE(manager.ConfigExporter(&exporter));
    manager.SetExporterConfigHandler(TRecordingExporter::StaticClass(),
                                     [](TQXReportExportManager *, TQXReportExporter *, bool &) {});
    // The handler set for the class replaces the general one. It leaves cancel alone, so the
    // result is true and the fallback count stays at 1.
    EXPECT_TRUE(manager.ConfigExporter(&exporter));
    EXPECT_EQ(fallbackCalls, 1);
    // This class has a default configuration, but it was not registered with this manager, so no
    // handler is found.
    EXPECT_EQ(manager.ExporterConfigHandler(TOtherExporterInfo::Class()), nullptr);
}

using ExporterTest = ReportFixture;

TEST_F(ExporterTest, ExecuteRunsOnlyWithPagesOrAutoRun) {
    TQXCustomReport empty(nullptr);
    TRecordingExporter exporter(nullptr);
    exporter.SetReport(&empty);
    // With no pages and no auto run there is nothing to export, and the call returns without
    // reaching DoExecute.
    exporter.Execute();
    EXPECT_EQ(exporter.Executions, 0);
    exporter.SetAutoRun(true); // runs the report, which has no pages
    EXPECT_THROW(exporter.Execute(), EInvalidReportError);

    // A prepared page is put in directly, so the report has something to export without being run.
    Report.RTObjects().emplace_back(
        dynamic_cast<TQXReportCustomPage *>(Page->PrepareObject(nullptr)));
    exporter.SetReport(&Report);
    int before = 0, after = 0;
    Report.OnBeforeRenderReport = [&](TQXCustomReport *) { ++before; };
    Report.OnAfterRenderReport = [&](TQXCustomReport *) { ++after; };
    // Without an exporter nothing is rendered, and neither event fires.
    Report.RenderReport(nullptr);
    EXPECT_EQ(before + after, 0);
    Report.RenderReport(&exporter);
    EXPECT_EQ(exporter.Executions, 1);
    EXPECT_EQ(exporter.StateDuringExecute, TQXReportState::rsRender);
    // rsRender lasts only as long as the export; afterwards the report is in its design state
    // again.
    EXPECT_EQ(Report.ReportState(), TQXReportState::rsDesign);
    EXPECT_EQ(before, 1);
    EXPECT_EQ(after, 1);
}

TEST_F(ExporterTest, FreedReportIsForgotten) {
    TRecordingExporter exporter(nullptr);
    {
        TQXCustomReport report(nullptr);
        exporter.SetReport(&report);
    }
    // The exporter outlives the report and must drop its pointer when the report goes. Execute
    // then finds no report and does nothing.
    EXPECT_EQ(exporter.Report(), nullptr);
    exporter.Execute();
}

TEST_F(ExporterTest, UnknownElementsGoThroughFactoryCallbacks) {
    TTestElement element(nullptr);
    element.Layout()->SetTop(5);
    element.Layout()->SetLeft(2);
    element.Layout()->SetWidth(25.4f);
    element.Layout()->SetHeight(12.7f);
    TRecordingExporter exporter(nullptr);
    exporter.RenderUnknownElement({20, 30}, &element, 72); // not registered: nothing drawn
    EXPECT_EQ(exporter.ImageWidth, -1);

    TQXReportClassMapping *mapping =
        gElementFactory()->RegisterClass("TestElement", TTestElement::StaticClass());
    ASSERT_NE(mapping, nullptr);
    TQXReportElement *drawn = nullptr;
    // This is the route without a direct renderer: the factory's callback draws into an image,
    // which is then handed to RenderImage.
    mapping->SetImageRenderer([&](TQXReportElement *e, TPixelImage *image) {
        drawn = e;
        EXPECT_EQ(image->Width(), 72);
    });
    exporter.RenderUnknownElement({20, 30}, &element, 72);
    EXPECT_EQ(drawn, &element);
    // Sizes are in millimetres: 25.4 is one inch, so 72 pixels at 72 dpi, and 12.7 is half an
    // inch, so 36.
    EXPECT_EQ(exporter.ImageWidth, 72);
    EXPECT_EQ(exporter.ImageHeight, 36);
    // The offset is given as top, then left, and the element's own position is added: 20 + 5 = 25
    // and 30 + 2 = 32.
    EXPECT_FLOAT_EQ(exporter.Rect.Top, 25);
    EXPECT_FLOAT_EQ(exporter.Rect.Left, 32);
    EXPECT_FLOAT_EQ(exporter.Rect.Width, 25.4f);

    int direct = 0;
    // A renderer for this exporter class takes precedence over the image callback. It gets the
    // offset as passed, 30 and not 32, so it must add the element's position itself.
    mapping->AddRenderer(
        TRecordingExporter::StaticClass(),
        [&](const TQXReportPoint &offset, TQXReportElement *, TQXReportExporter *, int dpi) {
            EXPECT_FLOAT_EQ(offset.Left, 30);
            EXPECT_EQ(dpi, 300);
            ++direct;
        });
    // Reset so that an image made by mistake would show up after the next call.
    exporter.ImageWidth = -1;
    exporter.RenderUnknownElement({20, 30}, &element, 300);
    EXPECT_EQ(direct, 1);
    EXPECT_EQ(exporter.ImageWidth, -1);
    // The factory is shared by the whole process, and other tests count its entries.
    gElementFactory()->RemoveClass("TestElement");
}

} // namespace
} // namespace qx::test
