#pragma once

// The internal calls of the managed OrbelEngine.Cloud.Service.CloudService.
void RegisterCloudServiceScriptBindings();
