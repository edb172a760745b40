# The designer's folders, lowest first, and for each the folders its files may
# include and its library may link. The build makes each library see only
# these folders, and the layering test checks every include against them.
set(MORVANE_LAYERS format platform values ask design output driver)

set(MORVANE_USES_format)
set(MORVANE_USES_platform)
set(MORVANE_USES_values format platform)
set(MORVANE_USES_ask platform values)
set(MORVANE_USES_design format platform values ask)
set(MORVANE_USES_output format platform values ask design)
set(MORVANE_USES_driver format platform values ask design output)
