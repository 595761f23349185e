/*
 * Keeps each previewed report as a copy in the previews list.
 */
#include "controls/Prompts.h"
#include "reports/Document.h"

void ScriptedPrompts::preview(const reports::Document& document)
{
    previews << std::make_shared<reports::Document>(document);
}
