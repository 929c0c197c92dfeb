/*
 * Builds the exception text and throws; a null component or empty name leaves the message
 * unprefixed.
 */
#include "data/dataset/dberror.h"

#include "core/component.h"

namespace qx {

void DatabaseError(const std::string &message, const TComponent *component) {
    if (component && !component->Name().empty())
        throw EDatabaseError(component->Name() + ": " + message);
    throw EDatabaseError(message);
}

} // namespace qx
