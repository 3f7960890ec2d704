#!/usr/bin/env bash
# Makes, once for a whole test run, the reports that the engine's own
# command line writes for the document and stylesheet pairs the end-to-end
# suites compare the tool with. Each document is copied into the folder and
# its reports written beside it as <document stem>_<stylesheet stem>.xml,
# so a suite can take a report for its own copy of the same document,
# with the folder's name replaced by its own.
# Usage: engine_reference_reports.sh OUT SOURCE_DIR SHARED_DIR JAVA SAXON_JAR
set -euo pipefail
out=$1 source_dir=$2 shared=$3 java=$4 saxon=$5

# Written in place, as the reports name their document by its path; the
# mark "complete" says every report was made.
rm -rf "$out"
mkdir -p "$out"
# document | stylesheet, one pair a line
pairs=(
  "$source_dir/examples/invoice.xml|$source_dir/examples/rules/totals.xslt"
  "$source_dir/examples/invoice.xml|$source_dir/examples/rules/parties.xslt"
  "$shared/invoices/ubl/ubl-tc434-example1.xml|$shared/rules/EN16931-UBL-validation.xslt"
  "$shared/invoices/ubl/ubl-tc434-example1.xml|$shared/rules/PEPPOL-EN16931-UBL.xslt"
  "$shared/invoices/cii/xrechnung-01.01a-INVOICE_uncefact.xml|$shared/rules/EN16931-CII-validation.xslt"
  "$shared/invoices/cii/xrechnung-01.01a-INVOICE_uncefact.xml|$shared/rules/XRechnung-CII-validation.xslt"
  "$shared/invoices/cii/xrechnung-01.01a-INVOICE_uncefact.xml|$shared/rules/PEPPOL-EN16931-CII.xslt"
  "$shared/invoices/ubl/xrechnung-01.01a-INVOICE_ubl.xml|$shared/rules/XRechnung-UBL-validation.xslt"
  "$shared/invoices/ubl/FT G2G_TD01 con Allegato, Bonifico e Split Payment.xml|$shared/rules/EN16931-UBL-validation.xslt"
)
for pair in "${pairs[@]}"; do
  document=${pair%%|*} stylesheet=${pair#*|}
  name=$(basename "$document")
  [ -f "$out/$name" ] || cp "$document" "$out/$name"
  report="$out/${name%.*}_$(basename "${stylesheet%.*}").xml"
  "$java" -cp "$saxon" net.sf.saxon.Transform "-s:$out/$name" "-xsl:$stylesheet" "-o:$report"
done
touch "$out/complete"
