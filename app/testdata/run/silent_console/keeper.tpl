<template>
<head>
<tarv_version>1</tarv_version>
<grammar_file>keeper.grm</grammar_file>
</head>
<body>Dear <friend>,
The lamp <named<beam><shine>> tonight; tomorrow it <beam> again.
Ships seen: <systematic<ship><vessel>>, <ship>, <ship>.
Yours, the keeper
</body>
</template>
