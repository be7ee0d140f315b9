# Settings of the build, in one place. The page's own copy of the web site
# address sits at the top of www/app.js; a test keeps the two equal.
set(SIJILON_CHROME_DOWNLOAD_URL "https://www.google.com/chrome/")
set(SIJILON_SITE_URL "https://sijilon.example")
set(SIJILON_VERSION_CODE 25)
set(SIJILON_VERSION_NAME "1.5.0")
# The Google client of the Drive backup, of the "Desktop app" kind (see the
# README). Empty: this copy offers no Google Drive backup, only backup files.
set(SIJILON_OAUTH_CLIENT_ID "")
set(SIJILON_OAUTH_CLIENT_SECRET "")
