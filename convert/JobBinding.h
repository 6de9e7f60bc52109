#pragma once

#include <QString>

class RegistryStore;

/**
 * Steering of the PDF printer by job name, beside the single "OutputFile" slot. While a run lives, its marker
 * ("Run" = "<pid> <start>" under the printer's key) tells the printer to take every job of the run's user by its
 * name: a job named like a document in flight (a value of the "Jobs" sub-key: the document's file name, which
 * LibreOffice gives its job, to the PDF's path) goes to that path; a job named "<name> <n>" (n >= 1), which is how
 * the office names the further jobs of a document whose pages change orientation or size, goes to PartPath(path, n);
 * any other job is not the run's and goes to the user's PDF folder. A marker whose process has gone steers nothing,
 * so a killed run leaves no stale "OutputFile" behind it.
 */

/** Marks this process's run as live and clears what a killed run may have left under "Jobs". */
void BeginRunSteering(RegistryStore& registry, const QString& processIdentity);

/** Ends the run's steering: "BypassSaveAs" "0", the marker and the "Jobs" sub-key removed. Never throws. */
void EndRunSteering(RegistryStore& registry);

/** Sends the jobs of the document whose file name is `jobName` to `pdfPath` (and its further parts beside it). */
void BindDocumentJobs(RegistryStore& registry, const QString& jobName, const QString& pdfPath);

/** Takes the document's binding away once its jobs have ended. */
void UnbindDocumentJobs(RegistryStore& registry, const QString& jobName);

/** Which job of the document named `documentName` a job named `jobName` is: 0 for the job of that exact name, n for
    "<documentName> <n>" with n >= 1 written without leading zeros; -1 when it is not one of the document's. */
int JobPartOf(const QString& jobName, const QString& documentName);

/** False when the file name `documentName` holds a control character: a print job's name cannot keep one (the
    printing system names such a job "Untitled"), so the document's jobs could not be told by their name. */
bool JobNameCanCarry(const QString& documentName);

/** Where part `part` (>= 1) of a document whose PDF goes to `pdfPath` is written: pdfPath + ".part" + part. */
QString PartPath(const QString& pdfPath, int part);

/** Removes the files of parts 1 to `parts` - 1 of a document whose PDF goes to `pdfPath`. */
void RemoveParts(const QString& pdfPath, int parts);
