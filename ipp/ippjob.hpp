// An IPP job's way into the suite's queue and its state from there on.
// PostScript goes to the front end as it came; PDF and plain text too (the
// front end converts them, as for every other way of printing); raster
// documents (PWG raster, Apple raster, JPEG, PNG), which the server decodes
// into lines, are first written as PostScript (ipp/rasterps.hpp). The job's
// attributes become the PPD choices of the queue. Once queued, the IPP job
// follows the suite's job until it leaves the queue: its progress, hold and
// outcome are the IPP job's message, and a canceled IPP job is removed from
// the queue.
#pragma once

#include <pappl/pappl.h>

namespace vprint {

// The driver's print callback for documents in the driver's own format
// (PostScript).
bool PrintQueueDocument(pappl_job_t* job, pappl_pr_options_t* options, pappl_device_t* device);
// The filter callback for PDF and plain text.
bool FilterQueueDocument(pappl_job_t* job, pappl_device_t* device, void* data);

// The raster callbacks: pages of lines collected into a PostScript file,
// which is queued when the job ends.
bool StartRasterJob(pappl_job_t* job, pappl_pr_options_t* options, pappl_device_t* device);
bool StartRasterPage(pappl_job_t* job, pappl_pr_options_t* options, pappl_device_t* device, unsigned page);
bool WriteRasterLine(pappl_job_t* job, pappl_pr_options_t* options, pappl_device_t* device, unsigned y,
                     const unsigned char* line);
bool EndRasterPage(pappl_job_t* job, pappl_pr_options_t* options, pappl_device_t* device, unsigned page);
bool EndRasterJob(pappl_job_t* job, pappl_pr_options_t* options, pappl_device_t* device);

}  // namespace vprint
