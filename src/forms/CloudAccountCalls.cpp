/*
 * Keeps one shared set of cloud calls, built empty on first use.
 */
#include "forms/CloudAccountCalls.h"

TCloudAccountCalls& CloudAccountCalls()
{
    static TCloudAccountCalls calls;
    return calls;
}
