// What one user can learn of the print jobs from the scheduler, claiming any name: run as that user by
// TestPrinterUsersE2E.
//   job_spy CLAIMED-NAME URI jobs        Get-Jobs (which-jobs=all), or Get-Job-Attributes for a job URI
//   job_spy CLAIMED-NAME URI subscribe   Create-Printer-Subscription for job events
// Prints "status <scheduler's answer>", then one line per job: "job <id> <state> name=<job-name>".

#include <cups/cups.h>

#include <cstdio>
#include <cstring>
#include <string>

int main(int argc, char* argv[])
{
    if (argc != 4)
        return 2;
    const char* claimed = argv[1];
    const std::string uri = argv[2];
    const bool subscribe = std::strcmp(argv[3], "subscribe") == 0;
    const bool oneJob = uri.find("/jobs/") != std::string::npos;
    ipp_t* request = ippNewRequest(subscribe ? IPP_OP_CREATE_PRINTER_SUBSCRIPTIONS
                                             : (oneJob ? IPP_OP_GET_JOB_ATTRIBUTES : IPP_OP_GET_JOBS));
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, oneJob ? "job-uri" : "printer-uri", nullptr, uri.c_str());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, claimed);
    if (subscribe) {
        ippAddString(request, IPP_TAG_SUBSCRIPTION, IPP_TAG_KEYWORD, "notify-pull-method", nullptr, "ippget");
        static const char* const events[] = {"job-created", "job-state-changed", "job-completed"};
        ippAddStrings(request, IPP_TAG_SUBSCRIPTION, IPP_TAG_KEYWORD, "notify-events", 3, nullptr, events);
        ippAddInteger(request, IPP_TAG_SUBSCRIPTION, IPP_TAG_INTEGER, "notify-lease-duration", 60);
    } else {
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "which-jobs", nullptr, "all");
        static const char* const wanted[] = {"job-id", "job-name", "job-state", "job-originating-user-name"};
        ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 4, nullptr, wanted);
    }
    ipp_t* response = cupsDoRequest(CUPS_HTTP_DEFAULT, request, "/");
    std::printf("status %s\n", ippErrorString(cupsLastError()));
    int id = 0;
    std::string name = "-", state = "-";
    const auto flush = [&] {
        if (id)
            std::printf("job %d %s name=%s\n", id, state.c_str(), name.c_str());
        id = 0;
        name = state = "-";
    };
    for (ipp_attribute_t* attr = ippFirstAttribute(response); attr; attr = ippNextAttribute(response)) {
        const char* attrName = ippGetName(attr);
        if (!attrName || ippGetGroupTag(attr) != IPP_TAG_JOB) {
            flush();
            continue;
        }
        if (!std::strcmp(attrName, "job-id"))
            id = ippGetInteger(attr, 0);
        else if (!std::strcmp(attrName, "job-name"))
            name = ippGetString(attr, 0, nullptr);
        else if (!std::strcmp(attrName, "job-state"))
            state = ippEnumString("job-state", ippGetInteger(attr, 0));
    }
    flush();
    ippDelete(response);
    return 0;
}
