<?xml version="1.0" encoding="UTF-8"?>
<!--
  What the document is, read by the engine before any rule set runs, as a
  small XML record the verdict reads with its XML library:
    <look xmlns="urn:xslvalidate:look" svrl="true|false" root="{uri}local">
      <namespace uri="..."/>...
    </look>
  svrl says the root element is svrl:schematron-output; root is the root
  element's name; one namespace element per namespace URI the document's
  elements are in, each once, in document order (the empty URI for
  elements in no namespace): what a rule set's contexts must name to apply
  to it.
-->
<xsl:stylesheet version="2.0"
    xmlns:xsl="http://www.w3.org/1999/XSL/Transform"
    xmlns="urn:xslvalidate:look"
    xmlns:svrl="http://purl.oclc.org/dsdl/svrl"
    exclude-result-prefixes="svrl">

  <xsl:output method="xml" encoding="UTF-8"/>

  <xsl:template match="/">
    <xsl:variable name="root" select="*[1]"/>
    <look svrl="{exists($root/self::svrl:schematron-output)}"
          root="{concat('{', namespace-uri($root), '}', local-name($root))}">
      <xsl:for-each select="distinct-values(//*/string(namespace-uri(.)))">
        <namespace uri="{.}"/>
      </xsl:for-each>
    </look>
  </xsl:template>
</xsl:stylesheet>
