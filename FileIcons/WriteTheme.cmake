# The theme's pictures sit beside it in icons/, where the package has them one folder up.
file(READ ${SOURCE} theme)
string(REPLACE "\"./../icons/" "\"icons/" theme "${theme}")
file(WRITE ${DESTINATION} "${theme}")
