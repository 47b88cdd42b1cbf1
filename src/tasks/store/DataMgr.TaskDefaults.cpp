/*
 * Turns the user's project task options into the starting values of a new task and the choice
 * lists for its context, tag and energy, with plain defaults while no options exist.
 */
#include "tasks/store/DataMgr.TaskDefaults.h"

TTaskTemplate NewTaskTemplate()
{
    TTaskTemplate value;
    if (!HasProjectTaskOptions())
        return value;
    const TProjectTaskOptions& options = ProjectTaskOptions();
    const int status = options.TemplateStatus();
    const int percent = options.TemplateComplationRate();
    const int quadrant = options.TemplateQuadrant();
    // The stored number is range-checked before the cast, so the enum never holds an undeclared
    // value.
    value.Status = status >= tstNone && status <= tstCancel ? TProjectTaskStatus(status) : tstNoBegin;
    // Out of range resets rather than clamps: 150 gives 0, not 100.
    value.CompletedPercent = percent >= 0 && percent <= 100 ? percent : 0;
    value.Quadrant = quadrant >= qudNone && quadrant <= qudNotImportNotPressing ? TQuadrant(quadrant) : qudNone;
    value.Context = options.TemplateEnvironment();
    value.Energy = options.TemplateEnergy();
    value.Tag = options.TemplateLabelTag();
    return value;
}

QStringList TaskOptionList(TTaskConfigType configType)
{
    if (!HasProjectTaskOptions())
        return {};
    TProjectTaskOptions& options = ProjectTaskOptions();
    switch (configType) {
    case tctContext: return options.OptionsContexts();
    case tctTag: return options.OptionsTags();
    case tctEnergy: return options.OptionsEnergys();
    }
    // Reached only by a configType without a case above.
    return {};
}
