// Start-up and shutdown of the engine's process-wide parts, for the two programs' main().
#pragma once

namespace qx {

// Registers the element kinds and the PDF exporter; frees the singletons at the end.
class TEngineScope {
public:
    TEngineScope();
    ~TEngineScope();
    TEngineScope(const TEngineScope &) = delete;
    TEngineScope &operator=(const TEngineScope &) = delete;
};

} // namespace qx
