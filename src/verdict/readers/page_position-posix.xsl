  <!-- The Linux engine keeps the document's line and column numbers for
       a run that asks (sl:, the run classes' source lines). -->
  <xsl:function name="v:position" as="xs:integer*">
    <xsl:param name="node" as="node()"/>
    <xsl:sequence select="(sl:line-number($node), sl:column-number($node))"/>
  </xsl:function>
